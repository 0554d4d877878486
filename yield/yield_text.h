#pragma once

// The yield maps as text, in the layout of a single board's printed map ("CLK i" blocks of 8
// rows for SDH, 12 rows for SPI), each cell the count of boards that passed it ("2/3") or "all";
// then the combinations that passed on every board.

#include <string>
#include <vector>

#include "yield/yield_map.h"

namespace qv20::yield {

// One section per map, an empty line between two.
std::string yield_text(const std::vector<YieldMap>& maps);

}  // namespace qv20::yield
