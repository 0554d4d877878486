#pragma once

// Which boards failed one combination (--fails CELL): per map that has the cell, the boards
// whose counted run did not pass it, a board with no passed run among them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yield/yield_map.h"

namespace qv20::yield {

// A cell as typed: "ROW,COLUMN" for SPI maps, "CLK,ROW,COLUMN" for SDH maps.
struct CellChoice {
    std::vector<int> coordinates;  // 2 or 3 of them
};

// Nothing when the text is not two or three decimal numbers separated by commas.
std::optional<CellChoice> parse_cell_choice(std::string_view text);

// For each map whose shape has the cell: "SPI 100, row 0, column 3: 2 of 3 boards failed"
// and a line per board that failed it. Empty when no map has the cell.
std::string fails_text(const std::vector<YieldMap>& maps, const CellChoice& cell);

}  // namespace qv20::yield
