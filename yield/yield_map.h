#pragma once

// The yield map of one operation and settings: for every combination of the board's map, how
// many of the boards passed it, and the boards themselves. Every board with a run at these
// settings is one of them; a board with no passed run passed no combination. Shape, counts and
// boards are all a text, a table or a picture painter needs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/map_shape.h"
#include "yield/board_identity.h"
#include "yield/board_store.h"
#include "yield/run_settings.h"

namespace qv20::yield {

// One board of a map, as numbers of records in the map's BoardStore: a board read with its
// re-tests (--retest) has several.
struct YieldBoard {
    static constexpr uint32_t NONE = UINT32_MAX;
    uint32_t first = 0;       // its first record, whose key names it
    uint32_t last = 0;        // the record of its latest run
    uint32_t counted = NONE;  // the record of its latest passed run; NONE when none passed
    uint32_t retests = 0;     // later boards at its port read as its re-tests
    TellApart by = TellApart::PORT;
    bool latest_failed = false;  // some run passed, and yet its latest run failed

    bool passed() const { return counted != NONE; }
};

struct YieldMap {
    std::string operation;  // "SDH" or "SPI"
    RunSettings settings;
    MapShape shape;
    int boards = 0;       // every board with a run at these settings
    int passed_runs = 0;  // passed runs read, the superseded ones included
    int failed_runs = 0;  // runs with the result "fail" or "error"
    int not_started = 0;  // boards that a stop left not started: no run, no board of the map
    int stopped = 0;      // runs that a stop cut short: no verdict, no board of the map
    // Per cell, in the board's map order (MapShape::index): how many boards passed it.
    std::vector<int> passed;
    // The board `i` of `boards`, in the order they were first read.
    YieldBoard board(std::size_t i) const;
    // With --retest, every board; else empty, and each record of the store is a board (so that
    // a million boards cost nothing more here).
    std::vector<YieldBoard> retested;
    // How many of the boards were told apart in each way (TellApart's order).
    std::array<int, TELL_APART_KINDS> told_apart{};
    // Where the boards are kept, and their texts.
    std::shared_ptr<const BoardStore> store;
    std::shared_ptr<const TextPool> texts;
    bool runs_on_several_days = false;  // so a run's time is shown with its date

    int passed_at(int block, int row, int column) const {
        return passed[shape.index(block, row, column)];
    }
    // A map of no board, or whose boards all failed, passes nothing "on every board".
    bool every_board(std::size_t cell) const { return boards > 0 && passed[cell] == boards; }
    // Whether the board's counted map passed the cell.
    bool passed_cell(const YieldBoard& board, std::size_t cell) const {
        return board.passed() && store->passed_cell(board.counted, cell);
    }
    // "1-3 (session 17f1d391, 10:02)": unique within the map, with the time of its latest run
    // (and of its re-test's).
    std::string board_name(const YieldBoard& board, bool with_time = true) const;
};

}  // namespace qv20::yield
