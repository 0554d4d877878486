#pragma once

// The yield map of one operation and settings: for every combination of the board's map, how
// many of the boards passed it, and the boards themselves. Every board with a run at these
// settings is one of them; a board with no passed run passed no combination. Shape, counts and
// boards are all a text, a table or a picture painter needs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/map_shape.h"
#include "yield/board_identity.h"
#include "yield/run_settings.h"

namespace qv20::yield {

struct YieldBoard {
    std::string name;  // as people read it, unique within the map
    TellApart by = TellApart::PORT;
    bool passed = false;         // some run at these settings passed
    bool latest_failed = false;  // and yet its latest run failed
    std::vector<uint8_t> map;    // of its latest passed run; empty when none passed

    // Whether the board's counted map passed the cell.
    bool passed_cell(std::size_t cell) const { return !map.empty() && map[cell] == 1; }
};

struct YieldMap {
    std::string operation;  // "SDH" or "SPI"
    RunSettings settings;
    MapShape shape;
    int boards = 0;       // every board with a run at these settings
    int passed_runs = 0;  // passed runs read, the superseded ones included
    int failed_runs = 0;  // runs with the result "fail" or "error"
    // Per cell, in the board's map order (MapShape::index): how many boards passed it.
    std::vector<int> passed;
    // The boards in the order of their names.
    std::vector<YieldBoard> board_list;
    // How many of the boards were told apart in each way (TellApart's order).
    std::array<int, TELL_APART_KINDS> told_apart{};

    int passed_at(int block, int row, int column) const {
        return passed[shape.index(block, row, column)];
    }
    // A map of no board, or whose boards all failed, passes nothing "on every board".
    bool every_board(std::size_t cell) const { return boards > 0 && passed[cell] == boards; }
};

}  // namespace qv20::yield
