#pragma once

// The yield map of one operation and settings: for every combination of the board's map, how
// many of the boards passed it. Shape, counts and the board count are all a text or a picture
// painter needs.

#include <cstddef>
#include <string>
#include <vector>

#include "yield/map_shape.h"

namespace qv20::yield {

struct YieldMap {
    std::string operation;               // "SDH" or "SPI"
    std::vector<std::string> arguments;  // the runs' settings, e.g. {"200", "0x1", "0x2"}
    MapShape shape;
    int boards = 0;       // boards whose latest passed run counts
    int passed_runs = 0;  // passed runs read, the superseded ones included
    int failed_runs = 0;  // runs with the result "fail" or "error", left out
    // Per cell, in the board's map order (MapShape::index): how many boards passed it.
    std::vector<int> passed;

    int passed_at(int block, int row, int column) const {
        return passed[shape.index(block, row, column)];
    }
    // A map of no board passes nothing "on every board".
    bool every_board(std::size_t cell) const { return boards > 0 && passed[cell] == boards; }
};

}  // namespace qv20::yield
