/*
 * Turns yield maps into the printed report. yield_text writes a section per map, made of a heading
 * line, notes naming notable boards, then a grid of pass counts with the combinations that passed
 * on every board, and closes with the largest margins over all the maps. The functions keep no
 * shared state: the append helpers add to a string owned by the caller, and the others return
 * their own. Best windows come from best_in_map and best_in_block; the code here only words them.
 */
#include "yield/yield_text.h"

#include <algorithm>
#include <map>

#include "base/map_shape.h"
#include "yield/best_window.h"
#include "yield/natural_order.h"

namespace qv20::yield {
namespace {

// Names in a heading's note; a batch of many boards that all failed is not listed whole.
constexpr std::size_t NAMES_SHOWN = 10;

std::string counted(int count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// "(by port)", or "(2 by serial number, 1 by port)" when the boards were told apart in
// several ways.
std::string told_apart_text(const YieldMap& map) {
    // The text is built with counts first, because only after the loop is it known whether one
    // kind or several occurred.
    std::string text;
    int kinds = 0;
    for (int kind = 0; kind < TELL_APART_KINDS; ++kind) {
        const int boards = map.told_apart[static_cast<std::size_t>(kind)];
        if (boards == 0) {
            continue;
        }
        ++kinds;
        text += (text.empty() ? "" : ", ") + std::to_string(boards) + " " +
                tell_apart_text(static_cast<TellApart>(kind));
    }
    // With a single kind its count would only repeat the heading's board count, so the text is
    // replaced by the bare kind. Only one entry is nonzero then, and its offset from begin() is
    // the TellApart value to name.
    if (kinds == 1) {
        text = tell_apart_text(
            static_cast<TellApart>(std::find_if(map.told_apart.begin(), map.told_apart.end(),
                                                [](int boards) { return boards > 0; }) -
                                   map.told_apart.begin()));
    }
    return text.empty() ? "" : " (" + text + ")";
}

// The names in natural order, the first ten (all eleven when there are eleven: "and 1 more"
// would take the place of the name).
std::string names_line(const char* what, const FirstNames& names) {
    if (names.count() == 0) {
        return {};
    }
    // With 11 names all 11 are shown; with 12 the line has 10 and ends in "and 2 more".
    const std::size_t shown = names.count() <= NAMES_SHOWN + 1 ? names.count() : NAMES_SHOWN;
    std::string text = what;
    for (std::size_t i = 0; i < shown; ++i) {
        text += (i == 0 ? " " : ", ") + names.names()[i];
    }
    if (names.count() > shown) {
        text += " and " + std::to_string(names.count() - shown) + " more";
    }
    return text + "\n";
}

}  // namespace

std::string yield_heading(const YieldMap& map) {
    // The passed runs are printed even when zero, while the failed, not started and stopped counts
    // appear only when above zero.
    std::string text = settings_text(map.settings) + ": " + counted(map.boards, "board") +
                       told_apart_text(map) + ", " + counted(map.passed_runs, "passed run");
    if (map.failed_runs > 0) {
        text += ", " + counted(map.failed_runs, "failed run");
    }
    if (map.not_started > 0) {
        text += ", " + counted(map.not_started, "board") + " not started";
    }
    if (map.stopped > 0) {
        text += ", " + counted(map.stopped, "run") + " stopped";
    }
    return text;
}

std::string yield_board_notes(const YieldMap& map) {
    // names_line reads up to NAMES_SHOWN + 1 names, so these lists need that limit; with
    // NAMES_SHOWN alone the eleventh name could not be printed.
    FirstNames none(NAMES_SHOWN + 1);
    FirstNames fell_back(NAMES_SHOWN + 1);
    FirstNames retested(NAMES_SHOWN + 1);
    for (std::size_t b = 0; b < static_cast<std::size_t>(map.boards); ++b) {
        const YieldBoard board = map.board(b);
        // A board goes into at most one of the first two lists, but the re-test check below is
        // separate, so a board can be named there as well.
        if (!board.passed()) {
            none.add(map.board_name(board));
        } else if (board.latest_failed) {
            fell_back.add(map.board_name(board));
        }
        if (board.retests > 0) {
            retested.add(map.board_name(board));
        }
    }
    return names_line("No passed run, so failing every cell:", none) +
           names_line("Latest run failed, an earlier one passed and counts:", fell_back) +
           names_line("Re-tested later at its port, counted as one board:", retested);
}

std::string yield_cell_text(const YieldMap& map, std::size_t cell) {
    return map.every_board(cell)
               ? "all"
               : std::to_string(map.passed[cell]) + "/" + std::to_string(map.boards);
}

namespace {

// As a board's map prints "  o " per cell: two blanks, the count right-aligned to the widest
// one ("all" at least), one blank.
void append_rows(std::string& text, const YieldMap& map, int block) {
    // Room for the board count's digits on both sides of the slash: 3 boards give 3, 12 boards
    // give 5 for "11/12".
    const std::size_t width = std::max<std::size_t>(3, 2 * std::to_string(map.boards).size() + 1);
    for (int row = 0; row < map.shape.rows; ++row) {
        for (int column = 0; column < map.shape.columns; ++column) {
            const std::string cell = yield_cell_text(map, map.shape.index(block, row, column));
            // With 12 boards, "7/12" gets 2 + 5 - 4 = 3 blanks in front. The subtraction is
            // unsigned, so a cell text longer than 2 + width would wrap around; a passed count
            // must not have more digits than the board count allows for.
            text += std::string(2 + width - cell.size(), ' ') + cell + " ";
        }
        text += "\n";
    }
}

// "3-7" or "0 2-4 6": the numbers in order, a run of three or more as its ends.
std::string ranges(const std::vector<int>& numbers) {
    std::string text;
    // Each pass takes one run of consecutive numbers and moves on behind it. The numbers must be
    // ascending: 0 2 3 4 6 gives the runs 0, 2-4 and 6.
    for (std::size_t first = 0; first < numbers.size();) {
        std::size_t last = first;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
            ++last;
        }
        text += (text.empty() ? "" : " ") + std::to_string(numbers[first]);
        // A run of two is written as two numbers, so 3 and 4 give "3 4" and not "3-4".
        if (last > first + 1) {
            text += "-" + std::to_string(numbers[last]);
        } else if (last == first + 1) {
            text += " " + std::to_string(numbers[last]);
        }
        first = last + 1;
    }
    return text;
}

std::vector<int> every_board_columns(const YieldMap& map, int block, int row) {
    std::vector<int> columns;
    for (int column = 0; column < map.shape.columns; ++column) {
        if (map.every_board(map.shape.index(block, row, column))) {
            columns.push_back(column);
        }
    }
    return columns;
}

// "  rows 1-7: columns 3-7" for each stretch of rows of the block that passed the same columns
// on every board; returns how many combinations that was.
int append_every_board(std::string& text, const YieldMap& map, int block) {
    int count = 0;
    for (int first = 0; first < map.shape.rows;) {
        const std::vector<int> columns = every_board_columns(map, block, first);
        int last = first;
        // Rows with no such column also form a stretch, which is passed over without printing a
        // line.
        while (last + 1 < map.shape.rows && every_board_columns(map, block, last + 1) == columns) {
            ++last;
        }
        if (!columns.empty()) {
            text += last > first ? "  rows " + std::to_string(first) + "-" + std::to_string(last)
                                 : "  row " + std::to_string(first);
            text += ": columns " + ranges(columns) + "\n";
            // Rows 1-7 with columns 3-7 add 7 * 5 = 35 combinations.
            count += (last - first + 1) * static_cast<int>(columns.size());
        }
        first = last + 1;
    }
    return count;
}

// ", best window CLK 2 row 4, column 5 (margin 3: 5 by 5 cells)", or nothing; without the clock
// setting on a clock setting's own line.
std::string best_text(const YieldMap& map, const std::optional<BestCell>& best, bool clock) {
    if (!best) {
        return {};
    }
    // Cutting off the clock setting relies on cell_text containing "row"; without it find returns
    // npos and substr throws std::out_of_range.
    const std::string where = cell_text(map, best->block, best->row, best->column);
    return ", best window " + (clock ? where : where.substr(where.find("row"))) + " (" +
           window_text(best->margin) + ")";
}

void append_map(std::string& text, const YieldMap& map) {
    const bool clocks = map.shape.blocks > 1;
    for (int block = 0; block < map.shape.blocks; ++block) {
        if (clocks) {
            text += clock_heading(block) + "\n";
        }
        append_rows(text, map, block);
    }
    text += "\nPassed on every board: " + std::to_string(every_board_count(map)) + " of " +
            std::to_string(map.passed.size()) + best_text(map, best_in_map(map), true) + "\n";
    for (int block = 0; block < map.shape.blocks; ++block) {
        // The rows are collected apart because the block's count line stands above them, yet the
        // count is known only once they have been built.
        std::string rows;
        const int count = append_every_board(rows, map, block);
        if (clocks) {
            text += "CLK " + std::to_string(block) + ": " + std::to_string(count) +
                    best_text(map, best_in_block(map, block), false) + "\n";
        }
        text += rows;
    }
}

}  // namespace

int every_board_count(const YieldMap& map) {
    int count = 0;
    for (std::size_t cell = 0; cell < map.passed.size(); ++cell) {
        count += map.every_board(cell) ? 1 : 0;
    }
    return count;
}

std::string largest_margin_text(const std::vector<YieldMap>& maps) {
    // Per operation and bus width: the largest margin and the maps that have it.
    std::map<std::pair<std::string, int>, std::pair<int, std::vector<std::string>>> largest;
    for (const auto& map : maps) {
        // Looking up the entry creates it with margin 0 and no places, so a group without a best
        // window still gets its "none" line below.
        auto& entry = largest[{map.operation, map.settings.bus_width}];
        const auto best = best_in_map(map);
        if (!best || best->margin < entry.first) {
            continue;
        }
        // A larger margin discards the places gathered so far, and an equal one adds to them:
        // margins 2, 3, 3 leave two places at 3.
        if (best->margin > entry.first) {
            entry = {best->margin, {}};
        }
        entry.second.push_back(settings_text(map.settings) + ", " +
                               cell_text(map, best->block, best->row, best->column));
    }
    std::string text;
    // The groups come out sorted by operation and then bus width, whatever the order of the maps.
    for (const auto& [group, entry] : largest) {
        if (entry.second.empty()) {
            // Only operation and bus width are filled in, as the line speaks for the whole group
            // and not for one map's settings.
            RunSettings kind{group.first, group.second, {}};
            text += "Largest margin: none, no " + settings_text(kind) +
                    " combination passed on every board\n";
        }
        for (const auto& where : entry.second) {
            text += "Largest margin: " + counted(entry.first, "cell") + " at " + where + "\n";
        }
    }
    return text;
}

std::string yield_text(const std::vector<YieldMap>& maps) {
    std::string text;
    for (const auto& map : maps) {
        if (!text.empty()) {
            text += "\n";
        }
        text += yield_heading(map) + "\n" + yield_board_notes(map);
        // A map with no passed run keeps its heading and notes but gets no grid. It still takes
        // part in the largest margins, so its group has a line there.
        if (map.passed_runs > 0) {
            append_map(text, map);
        }
    }
    if (!maps.empty()) {
        text += "\n" + largest_margin_text(maps);
    }
    return text;
}

}  // namespace qv20::yield
