// What the yield keeps per board: texts kept once by number, boards found again among many
// through the open index as it grows, and each board's map as bits.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "yield/run_choice.h"
#include "yield/text_pool.h"

namespace qv20::yield {
namespace {

TEST(TextPool, EachTextOnceByNumberAsTheIndexGrows) {
    TextPool pool;
    EXPECT_EQ(pool.intern(""), 0u);
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 50000; ++i) {
        numbers.push_back(pool.intern("station-" + std::to_string(i)));
    }
    // Longer than a piece of the pool, between short ones.
    const std::string long_text(3u << 20, 'x');
    const uint32_t long_number = pool.intern(long_text);
    const uint32_t after = pool.intern("after");
    for (int i = 0; i < 50000; i += 997) {
        EXPECT_EQ(pool.intern("station-" + std::to_string(i)), numbers[i]);
        EXPECT_EQ(pool.text(numbers[i]), "station-" + std::to_string(i));
    }
    EXPECT_EQ(pool.text(long_number), long_text);
    EXPECT_EQ(pool.intern(long_text), long_number);
    EXPECT_EQ(pool.text(after), "after");
}

ReportRun spi_run(const std::string& session, int port, bool passed, int64_t time) {
    ReportRun run;
    run.time = time;
    run.board = "1-" + std::to_string(port);
    run.operation = "SPI";
    run.arguments = {"100"};
    run.settings = {"SPI", 0, {100}};
    run.passed = passed;
    if (passed) {
        // Row 0 passes only on odd ports.
        run.map.assign(96, 1);
        for (int cell = 0; cell < 8; ++cell) {
            run.map[cell] = port % 2;
        }
    }
    run.session = session;
    return run;
}

// 30,000 boards of one session each, offered twice (the second time failing, later): each is
// found again, its passed map counts, and the cells count the boards that passed them.
TEST(BoardStore, ManyBoardsFoundAgainWithTheirMaps) {
    constexpr int BOARDS = 30000;
    RunChooser chooser({});
    const auto session = [](int board) {
        char text[40];
        std::snprintf(text, sizeof text, "%032x", board * 2654435761u);
        return std::string(text);
    };
    for (int round = 0; round < 2; ++round) {
        for (int board = 0; board < BOARDS; ++board) {
            chooser.offer(spi_run(session(board), board % 8, round == 0, 1000000 * (round + 1)));
        }
    }
    const auto maps = chooser.maps();
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].boards, BOARDS);
    EXPECT_EQ(maps[0].passed_runs, BOARDS);
    EXPECT_EQ(maps[0].failed_runs, BOARDS);
    EXPECT_EQ(maps[0].passed[0], BOARDS / 2);
    EXPECT_EQ(maps[0].passed[8], BOARDS);
    EXPECT_EQ(maps[0].passed[95], BOARDS);
    const YieldBoard last = maps[0].board(BOARDS - 1);
    EXPECT_TRUE(last.passed());
    EXPECT_TRUE(last.latest_failed);
    EXPECT_EQ(maps[0].passed_cell(last, 0), (BOARDS - 1) % 8 % 2 == 1);
}

}  // namespace
}  // namespace qv20::yield
