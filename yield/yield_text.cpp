#include "yield/yield_text.h"

#include <algorithm>

namespace qv20::yield {
namespace {

std::string counted(int count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

}  // namespace

std::string yield_heading(const YieldMap& map) {
    std::string text = map.operation;
    for (const auto& word : map.arguments) {
        text += " " + word;
    }
    text += ": " + counted(map.boards, "board") + ", " + counted(map.passed_runs, "passed run");
    if (map.failed_runs > 0) {
        text += ", " + counted(map.failed_runs, "failed run") + " left out";
    }
    return text;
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
    const std::size_t width = std::max<std::size_t>(3, 2 * std::to_string(map.boards).size() + 1);
    for (int row = 0; row < map.shape.rows; ++row) {
        for (int column = 0; column < map.shape.columns; ++column) {
            const std::string cell = yield_cell_text(map, map.shape.index(block, row, column));
            text += std::string(2 + width - cell.size(), ' ') + cell + " ";
        }
        text += "\n";
    }
}

// "3-7" or "0 2-4 6": the numbers in order, a run of three or more as its ends.
std::string ranges(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t first = 0; first < numbers.size();) {
        std::size_t last = first;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
            ++last;
        }
        text += (text.empty() ? "" : " ") + std::to_string(numbers[first]);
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
        while (last + 1 < map.shape.rows && every_board_columns(map, block, last + 1) == columns) {
            ++last;
        }
        if (!columns.empty()) {
            text += last > first ? "  rows " + std::to_string(first) + "-" + std::to_string(last)
                                 : "  row " + std::to_string(first);
            text += ": columns " + ranges(columns) + "\n";
            count += (last - first + 1) * static_cast<int>(columns.size());
        }
        first = last + 1;
    }
    return count;
}

int every_board_count(const YieldMap& map) {
    int count = 0;
    for (std::size_t cell = 0; cell < map.passed.size(); ++cell) {
        count += map.every_board(cell) ? 1 : 0;
    }
    return count;
}

void append_map(std::string& text, const YieldMap& map) {
    const bool clocks = map.shape.blocks > 1;
    for (int block = 0; block < map.shape.blocks; ++block) {
        if (clocks) {
            text += "CLK " + std::to_string(block) + "\n";
        }
        append_rows(text, map, block);
    }
    text += "\nPassed on every board: " + std::to_string(every_board_count(map)) + " of " +
            std::to_string(map.passed.size()) + "\n";
    for (int block = 0; block < map.shape.blocks; ++block) {
        std::string rows;
        const int count = append_every_board(rows, map, block);
        if (clocks) {
            text += "CLK " + std::to_string(block) + ": " + std::to_string(count) + "\n";
        }
        text += rows;
    }
}

}  // namespace

std::string yield_text(const std::vector<YieldMap>& maps) {
    std::string text;
    for (const auto& map : maps) {
        if (!text.empty()) {
            text += "\n";
        }
        text += yield_heading(map) + "\n";
        if (map.boards > 0) {
            append_map(text, map);
        }
    }
    return text;
}

}  // namespace qv20::yield
