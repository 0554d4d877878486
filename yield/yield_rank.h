#pragma once

// The settings ranked for choosing, within each operation and bus width: one line per settings
// with its boards, its count of combinations passed on every board and its best window, the
// largest share of the map passed on every board first (the larger margin first among equals).

#include <string>
#include <vector>

#include "yield/yield_map.h"

namespace qv20::yield {

// "SDH 200 0x1 0x2 (4-bit bus): 3 boards, 210 of 512 on every board, margin 3: 5 by 5 cells at
// CLK 0 row 4, column 5", a line each, an empty line between operations and bus widths, then
// the largest margins.
std::string rank_text(const std::vector<YieldMap>& maps);

}  // namespace qv20::yield
