#pragma once

// The best window of a yield map: the combination passed on every board that lies farthest from
// any combination not passed on every board. Its margin is that distance in cells, counted as
// the larger of the row and column steps, so that a margin of m means the square of 2m - 1
// cells a side around it passed on every board. The combinations just outside the map were not
// tried and count as not passed: a cell at the map's edge has a margin of 1.

#include <optional>
#include <string>
#include <vector>

#include "yield/yield_map.h"

namespace qv20::yield {

struct BestCell {
    int block = 0;  // the clock setting for SDH, 0 for SPI
    int row = 0;
    int column = 0;
    int margin = 0;  // at least 1
};

// Each cell's margin in the block, row by row: 0 where not every board passed it.
std::vector<int> block_margins(const YieldMap& map, int block);

// The block's cell with the largest margin; among equals, the one nearest the middle of the
// region they make (the cells of that margin that touch, by side or corner; the largest such
// region, the first in row order among equals), then the lower row, then the lower column.
// Nothing when no cell of the block passed on every board.
std::optional<BestCell> best_in_block(const YieldMap& map, int block);

// The map's cell with the largest margin over all its blocks; among blocks of equal margin,
// the one nearest the middle of those blocks (then the lower).
std::optional<BestCell> best_in_map(const YieldMap& map);

// "margin 3: 5 by 5 cells", the square around the best cell that passed on every board.
std::string window_text(int margin);

// "row 4, column 5" or, with several blocks, "CLK 2 row 4, column 5".
std::string cell_text(const YieldMap& map, int block, int row, int column);

}  // namespace qv20::yield
