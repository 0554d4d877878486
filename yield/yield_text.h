#pragma once

// The yield maps as text, in the layout of a single board's printed map ("CLK i" blocks of 8
// rows for SDH, 12 rows for SPI), each cell the count of boards that passed it ("2/3") or "all";
// then the combinations that passed on every board and the best window of each block; at the
// end the settings with the largest margin per operation and bus width.

#include <string>
#include <vector>

#include "yield/yield_map.h"

namespace qv20::yield {

// The line over a map: "SDH 200 0x1 0x2 (4-bit bus): 3 boards (by port), 3 passed runs", with
// the failed runs when there were any.
std::string yield_heading(const YieldMap& map);

// The lines under the heading that name the boards with no passed run and those whose latest
// run failed although an earlier one passed; empty when there are none.
std::string yield_board_notes(const YieldMap& map);

// A cell's count: "2/3", or "all" where every board passed it.
std::string yield_cell_text(const YieldMap& map, std::size_t cell);

// How many cells passed on every board.
int every_board_count(const YieldMap& map);

// One section per map, an empty line between two, then the largest margins.
std::string yield_text(const std::vector<YieldMap>& maps);

// "Largest margin: 3 cells at SPI 100, row 5, column 2", a line per operation and bus width
// (and per settings that share the largest margin).
std::string largest_margin_text(const std::vector<YieldMap>& maps);

}  // namespace qv20::yield
