#pragma once

// The yield maps as text, in the layout of a single board's printed map ("CLK i" blocks of 8
// rows for SDH, 12 rows for SPI), each cell the count of boards that passed it ("2/3") or "all";
// then the combinations that passed on every board.

#include <string>
#include <vector>

#include "yield/yield_map.h"

namespace qv20::yield {

// The line over a map: "SDH 200 0x1 0x2: 3 boards, 3 passed runs", with the failed runs left
// out when there were any.
std::string yield_heading(const YieldMap& map);

// A cell's count: "2/3", or "all" where every board passed it.
std::string yield_cell_text(const YieldMap& map, std::size_t cell);

// One section per map, an empty line between two.
std::string yield_text(const std::vector<YieldMap>& maps);

}  // namespace qv20::yield
