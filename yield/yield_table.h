#pragma once

// The yield maps as a table for spreadsheets and factory systems: one row (CSV) or one JSON
// object per line (JSON Lines) per operation, settings and combination, with how many boards
// passed it, how many were tested and the combination's margin (0 where not every board passed
// it). SPI rows leave the bus width, PJ_DSL, PJ_DSH and clock setting empty (null in JSON).

#include <string>
#include <vector>

#include "yield/yield_map.h"

namespace qv20::yield {

// The header line and the rows: operation,bus_width,speed,pj_dsl,pj_dsh,clock,row,column,
// boards_passed,boards_tested,margin
std::string yield_csv(const std::vector<YieldMap>& maps);

// {"operation":"SDH","bus_width":4,"settings":{"speed":200,"pj_dsl":1,"pj_dsh":2},"clock":0,
// "row":0,"column":0,"boards_passed":2,"boards_tested":3,"margin":0}
std::string yield_json_lines(const std::vector<YieldMap>& maps);

}  // namespace qv20::yield
