/*
 * Reads a cell as typed and lists, for each map that has it, the boards that did not pass it.
 * parse_cell_choice lets through only two or three numbers, and the rest relies on that. index_in
 * decides whether a map has the cell, and map_fails is called only for those that do. Two numbers
 * fit only maps of one block and three only maps of several, so a choice never matches both kinds.
 */
#include "yield/yield_fails.h"

#include "base/digits.h"
#include "yield/best_window.h"
#include "yield/natural_order.h"
#include "yield/run_settings.h"

namespace qv20::yield {
namespace {

constexpr uint64_t MAX_COORDINATE = 1000;

// The cell's index in the map, or nothing when the map has no such cell.
std::optional<std::size_t> index_in(const YieldMap& map, const CellChoice& choice) {
    const bool clocks = map.shape.blocks > 1;
    const std::vector<int>& at = choice.coordinates;
    if (at.size() != (clocks ? 3u : 2u)) {
        return std::nullopt;
    }
    const int block = clocks ? at[0] : 0;
    // Counted from the end, so that one expression serves both forms: 4,5 and 2,4,5 both give row
    // 4, column 5.
    const int row = at[at.size() - 2];
    const int column = at[at.size() - 1];
    // Upper bounds are enough, as the coordinates were read as unsigned numbers.
    if (block >= map.shape.blocks || row >= map.shape.rows || column >= map.shape.columns) {
        return std::nullopt;
    }
    return map.shape.index(block, row, column);
}

std::string map_fails(const YieldMap& map, const CellChoice& choice, std::size_t cell) {
    const std::vector<int>& at = choice.coordinates;
    const int block = map.shape.blocks > 1 ? at[0] : 0;
    std::vector<std::string> names;
    for (std::size_t b = 0; b < static_cast<std::size_t>(map.boards); ++b) {
        const YieldBoard board = map.board(b);
        // passed_cell is false for a board with no passed run whatever the cell, so such a board
        // is always listed, with its mark.
        if (!map.passed_cell(board, cell)) {
            names.push_back(map.board_name(board, false) +
                            (board.passed() ? "" : " (no passed run)"));
        }
    }
    natural_sort(names);
    std::string boards;
    for (const auto& name : names) {
        boards += "  " + name + "\n";
    }
    // Taken from the list itself, so the count in the heading equals the lines below it.
    const auto failed = static_cast<int>(names.size());
    return settings_text(map.settings) + ", " +
           cell_text(map, block, at[at.size() - 2], at[at.size() - 1]) + ": " +
           std::to_string(failed) + " of " + std::to_string(map.boards) +
           (map.boards == 1 ? " board" : " boards") + " failed\n" + boards;
}

}  // namespace

std::optional<CellChoice> parse_cell_choice(std::string_view text) {
    CellChoice choice;
    while (true) {
        const std::size_t comma = text.find(',');
        uint64_t value = 0;
        // Without a comma the length is npos and the whole rest is read as the last number: "3,4"
        // is read as 3, cut to "4", then read as 4.
        if (read_digits(text.substr(0, comma), 10, MAX_COORDINATE, value) != DigitFault::NONE) {
            return std::nullopt;
        }
        choice.coordinates.push_back(static_cast<int>(value));
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (choice.coordinates.size() < 2 || choice.coordinates.size() > 3) {
        return std::nullopt;
    }
    return choice;
}

std::string fails_text(const std::vector<YieldMap>& maps, const CellChoice& cell) {
    std::string text;
    for (const auto& map : maps) {
        if (const auto index = index_in(map, cell)) {
            // Each map's text ends with a line end, so this one more makes an empty line between
            // maps.
            text += (text.empty() ? "" : "\n") + map_fails(map, cell, *index);
        }
    }
    return text;
}

}  // namespace qv20::yield
