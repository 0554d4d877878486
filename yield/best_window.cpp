/*
 * Finds, for each block of a yield map, the passed cell with the most room around it, then picks
 * one cell for the whole map. best_in_map asks best_in_block for every block; that one gets
 * distances from block_margins, collects touching cells of the top margin with region_at and takes
 * the one nearest their middle. Ties fall to the earlier entry throughout, so the row and block
 * order of the lists decides them. The last two functions put a result into words.
 */
#include "yield/best_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace qv20::yield {

std::vector<int> block_margins(const YieldMap& map, int block) {
    const int rows = map.shape.rows;
    const int columns = map.shape.columns;
    std::vector<int> margins(static_cast<std::size_t>(rows) * columns, 0);
    const auto passed = [&](int row, int column) {
        return map.every_board(map.shape.index(block, row, column));
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (!passed(row, column)) {
                continue;
            }
            // The edge first: the untried combinations just past it.
            int margin = std::min({row + 1, rows - row, column + 1, columns - column});
            // In a 5 by 5 block where every cell passed, the cell at row 2, column 2 starts and
            // stays at min(3, 3, 3, 3) = 3.
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    if (!passed(r, c)) {
                        // A failed cell 1 row and 2 columns away caps the margin at 2. The cell
                        // itself passed, so no distance here is 0 and a passed cell keeps at least
                        // 1, which leaves 0 to mean not passed.
                        margin =
                            std::min(margin, std::max(std::abs(r - row), std::abs(c - column)));
                    }
                }
            }
            margins[static_cast<std::size_t>(row) * columns + column] = margin;
        }
    }
    return margins;
}

namespace {

// The number of the point nearest the middle of `points` (x, y pairs): the mean, as people
// see the centre of a region; the first among equals.
template <typename Point>
std::size_t nearest_middle(const std::vector<Point>& points) {
    const auto n = static_cast<int64_t>(points.size());
    int64_t sum_x = 0;
    int64_t sum_y = 0;
    for (const auto& [x, y] : points) {
        sum_x += x;
        sum_y += y;
    }
    std::size_t nearest = 0;
    int64_t shortest = INT64_MAX;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Distances are taken from n times each point to the sum, which ranks them as the mean
        // would but stays in whole numbers. For y values 0, 1, 2, 3 the sum is 6 and dy is -6, -2,
        // 2, 6; the second and third tie at 4 and the strict comparison keeps the second.
        const int64_t dx = n * points[i].first - sum_x;
        const int64_t dy = n * points[i].second - sum_y;
        if (dx * dx + dy * dy < shortest) {
            shortest = dx * dx + dy * dy;
            nearest = i;
        }
    }
    return nearest;
}

}  // namespace

// The cells of `margins` equal to `largest` that touch (side or corner) the cell `from`, and
// those that touch them, in row order; each taken is set to 0.
std::vector<std::pair<int, int>> region_at(std::vector<int>& margins, int columns, int largest,
                                           std::size_t from) {
    const int rows = static_cast<int>(margins.size()) / columns;
    std::vector<std::pair<int, int>> region;
    std::vector<std::size_t> open = {from};
    // A cell is zeroed when it is put on the stack, not when it is taken off, so it cannot be
    // stacked twice. This needs `largest` above 0, or zeroed cells would match again without end.
    margins[from] = 0;
    while (!open.empty()) {
        const std::size_t cell = open.back();
        open.pop_back();
        const int row = static_cast<int>(cell) / columns;
        const int column = static_cast<int>(cell) % columns;
        region.emplace_back(row, column);
        for (int r = std::max(0, row - 1); r <= std::min(rows - 1, row + 1); ++r) {
            for (int c = std::max(0, column - 1); c <= std::min(columns - 1, column + 1); ++c) {
                const auto next = static_cast<std::size_t>(r) * columns + c;
                if (margins[next] == largest) {
                    margins[next] = 0;
                    open.push_back(next);
                }
            }
        }
    }
    // The stack yields cells in no useful order; sorted, the first among equals in nearest_middle
    // is the lower row, then the lower column.
    std::sort(region.begin(), region.end());
    return region;
}

std::optional<BestCell> best_in_block(const YieldMap& map, int block) {
    std::vector<int> margins = block_margins(map, block);
    const int largest = margins.empty() ? 0 : *std::max_element(margins.begin(), margins.end());
    if (largest == 0) {
        return std::nullopt;
    }
    // The largest region of cells of that margin (the first in row order among equals).
    std::vector<std::pair<int, int>> tied;
    // region_at wipes each region it returns, so the scan meets a region once, at its first cell
    // in row order, and the strict comparison below keeps the earlier of two equal sizes.
    for (std::size_t cell = 0; cell < margins.size(); ++cell) {
        if (margins[cell] == largest) {
            auto region = region_at(margins, map.shape.columns, largest, cell);
            if (region.size() > tied.size()) {
                tied = std::move(region);
            }
        }
    }
    const auto& [row, column] = tied[nearest_middle(tied)];
    return BestCell{block, row, column, largest};
}

std::optional<BestCell> best_in_map(const YieldMap& map) {
    std::vector<BestCell> bests;
    int largest = 0;
    for (int block = 0; block < map.shape.blocks; ++block) {
        if (const auto found = best_in_block(map, block)) {
            bests.push_back(*found);
            largest = std::max(largest, found->margin);
        }
    }
    std::vector<BestCell> tied;
    // Kept in step with `tied`, so that an index found in one is valid in the other. With blocks
    // 1, 2 and 5 tied, the mean is 8/3 and block 2 is chosen.
    std::vector<std::pair<int, int>> clocks;  // (clock setting, 0)
    for (const auto& best : bests) {
        if (best.margin == largest) {
            tied.push_back(best);
            clocks.emplace_back(best.block, 0);
        }
    }
    // nearest_middle returns 0 for an empty list, which would index past the end of `tied`.
    if (tied.empty()) {
        return std::nullopt;
    }
    return tied[nearest_middle(clocks)];
}

std::string window_text(int margin) {
    if (margin == 1) {
        return "margin 1: the cell alone";
    }
    const std::string side = std::to_string(2 * margin - 1);
    return "margin " + std::to_string(margin) + ": " + side + " by " + side + " cells";
}

std::string cell_text(const YieldMap& map, int block, int row, int column) {
    std::string text = map.shape.blocks > 1 ? "CLK " + std::to_string(block) + " " : "";
    return text + "row " + std::to_string(row) + ", column " + std::to_string(column);
}

}  // namespace qv20::yield
