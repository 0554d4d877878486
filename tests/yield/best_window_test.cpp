// The best window of hand-worked maps: the cell passed on every board farthest from any cell
// that was not (the map's edge counting as such), and its margin.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "yield/best_window.h"

namespace qv20::yield {
namespace {

// One board's map drawn as rows of '#' (passed) and '.' (failed), block after block.
YieldMap drawn(const std::string& operation, const std::vector<std::string>& rows) {
    YieldMap map;
    map.operation = operation;
    map.shape = *shape_of(operation);
    map.boards = 1;
    map.passed_runs = 1;
    for (const auto& row : rows) {
        for (char c : row) {
            map.passed.push_back(c == '#' ? 1 : 0);
        }
    }
    map.passed.resize(map.shape.cells(), 0);
    return map;
}

std::vector<std::string> spi_rows(const std::vector<std::string>& rows) {
    return rows;
}

TEST(BestWindow, HandWorkedSpiMaps) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        std::optional<BestCell> best;
    } cases[] = {
        // 12 rows by 8: the middle columns 3 and 4 are 4 cells from the side edges, rows 3 to 8
        // 4 from the top and bottom; of the four nearest the middle of that region (row 5.5,
        // column 3.5), row 5 column 3 is the lower row and column.
        {"every cell passed", std::vector<std::string>(12, "########"), BestCell{0, 5, 3, 4}},
        {"nothing passed", std::vector<std::string>(12, "........"), std::nullopt},
        {"a lone cell", {"........", "........", "....#..."}, BestCell{0, 2, 4, 1}},
        // Rows 4-6, columns 2-4: the middle is 2 from every failed cell around it.
        {"a 3 by 3 square",
         {"........", "........", "........", "........", "..###...", "..###...", "..###..."},
         BestCell{0, 5, 3, 2}},
        // Rows 3-8, columns 0-5: row 5 column 2 is 3 from row 2, from the edge left of column 0
        // and 4 from row 9 and column 6; row 5 column 3 and row 6 column 2 tie, row 5 column
        // 2 is first.
        {"rows 3-8, columns 0-5",
         {"........", "........", "........", "######..", "######..", "######..", "######..",
          "######..", "######..", "........"},
         BestCell{0, 5, 2, 3}},
        // Everything but row 6 column 4: the cells 4 from the edges (rows 3-8, columns 3 and 4)
        // are at most 3 from the failed cell, so the largest margin is 3: rows 2-3 of columns
        // 2-5 above it and row 9 below; the larger region's middle is row 2.5, column 3.5.
        {"one failed cell inside",
         {"########", "########", "########", "########", "########", "########", "####.###",
          "########", "########", "########", "########", "########"},
         BestCell{0, 2, 3, 3}},
        // A diagonal neighbour counts as one cell away: every cell has margin 1, and row 2
        // column 2 is nearest their middle.
        {"a diagonal gap",
         {"........", ".###....", ".###....", ".##.....", "........"},
         BestCell{0, 2, 2, 1}},
        // Two regions of margin 2 apart: the larger one (rows 7-8 of a 4-row band) holds the
        // best, at its middle; the middle of both would lie in neither.
        {"two regions of equal margin",
         {"###.....", "###.....", "###.....", "........", "........", "........", "###.....",
          "###.....", "###.....", "###.....", "........"},
         BestCell{0, 7, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const YieldMap map = drawn("SPI", spi_rows(c.rows));
        const auto best = best_in_map(map);
        ASSERT_EQ(best.has_value(), c.best.has_value());
        if (best) {
            EXPECT_EQ(best->block, c.best->block);
            EXPECT_EQ(best->row, c.best->row);
            EXPECT_EQ(best->column, c.best->column);
            EXPECT_EQ(best->margin, c.best->margin);
        }
    }
}

// The margins themselves, on the 3 by 3 square: 2 in the middle, 1 around it, 0 outside.
TEST(BestWindow, MarginsOfEachCell) {
    const YieldMap map = drawn("SPI", {"........", "........", "........", "........", "..###...",
                                       "..###...", "..###..."});
    const std::vector<int> margins = block_margins(map, 0);
    ASSERT_EQ(margins.size(), 96u);
    const std::vector<int> row5 = {0, 0, 1, 2, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<int>(margins.begin() + 5 * 8, margins.begin() + 6 * 8), row5);
    const std::vector<int> row4 = {0, 0, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<int>(margins.begin() + 4 * 8, margins.begin() + 5 * 8), row4);
    EXPECT_EQ(margins[3 * 8 + 3], 0);
}

// SDH: each clock setting on its own (the blocks are not neighbours), the map's best the
// largest of them, the clock setting nearest the middle of those of equal margin.
TEST(BestWindow, PerClockSetting) {
    std::vector<std::string> rows;
    const std::vector<std::string> full(8, "########");
    const std::vector<std::string> none(8, "........");
    const std::vector<std::string> corner = {"##......", "##......"};
    for (const auto* block : {&corner, &none, &full, &full}) {
        for (std::size_t r = 0; r < 8; ++r) {
            rows.push_back(r < block->size() ? (*block)[r] : "........");
        }
    }
    const YieldMap map = drawn("SDH", rows);
    const auto first = best_in_block(map, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->margin, 1);
    EXPECT_EQ(first->row, 0);
    EXPECT_FALSE(best_in_block(map, 1));
    const auto best = best_in_map(map);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->block, 2);
    EXPECT_EQ(best->row, 3);
    EXPECT_EQ(best->column, 3);
    EXPECT_EQ(best->margin, 4);
    EXPECT_EQ(cell_text(map, 2, 3, 3), "CLK 2 row 3, column 3");
}

// Of the full clock settings 1, 2, 3 and 6 the middle is 3; of 0 and 7 it lies between 3 and
// 4, and the lower is taken.
TEST(BestWindow, MiddleClockSettingAmongEquals) {
    const std::vector<std::string> full(8, "########");
    const std::vector<std::string> none(8, "........");
    const struct {
        std::vector<int> full_blocks;
        int best;
    } cases[] = {{{1, 2, 3, 6}, 3}, {{0, 7}, 0}, {{5}, 5}, {{0, 1, 2, 3, 4, 5, 6, 7}, 3}};
    for (const auto& c : cases) {
        std::vector<std::string> rows;
        for (int block = 0; block < 8; ++block) {
            const bool on =
                std::find(c.full_blocks.begin(), c.full_blocks.end(), block) != c.full_blocks.end();
            rows.insert(rows.end(), 8, on ? full[0] : none[0]);
        }
        const auto best = best_in_map(drawn("SDH", rows));
        ASSERT_TRUE(best);
        EXPECT_EQ(best->block, c.best) << ::testing::PrintToString(c.full_blocks);
        EXPECT_EQ(best->row, 3);
        EXPECT_EQ(best->column, 3);
    }
}

// The window's size as the text gives it.
TEST(BestWindow, WindowText) {
    EXPECT_EQ(window_text(1), "margin 1: the cell alone");
    EXPECT_EQ(window_text(3), "margin 3: 5 by 5 cells");
}

// A cell passed by some boards only is no part of a window.
TEST(BestWindow, OnlyCellsOfEveryBoard) {
    YieldMap map = drawn("SPI", std::vector<std::string>(12, "########"));
    map.boards = 2;
    map.passed[3 * 8 + 3] = 2;
    const auto best = best_in_map(map);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->row, 3);
    EXPECT_EQ(best->column, 3);
    EXPECT_EQ(best->margin, 1);
}

}  // namespace
}  // namespace qv20::yield
