#include "yield/best_window.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/map_shape.h"

namespace qv20::yield {

std::vector<int> block_margins(const YieldMap& map, int block) {
    const int rows = map.shape.rows;
    const int columns = map.shape.columns;
    std::vector<int> margins(static_cast<std::size_t>(rows) * columns, 0);
    const auto passed = [&](int row, int column) {
        return map.every_board(map.shape.index(block, row, column));
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (!passed(row, column)) {
                continue;
            }
            // The edge first: the untried combinations just past it.
            int margin = std::min({row + 1, rows - row, column + 1, columns - column});
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    if (!passed(r, c)) {
                        margin =
                            std::min(margin, std::max(std::abs(r - row), std::abs(c - column)));
                    }
                }
            }
            margins[static_cast<std::size_t>(row) * columns + column] = margin;
        }
    }
    return margins;
}

std::optional<BestCell> best_in_block(const YieldMap& map, int block) {
    const std::vector<int> margins = block_margins(map, block);
    std::optional<BestCell> best;
    for (std::size_t cell = 0; cell < margins.size(); ++cell) {
        if (margins[cell] > 0 && (!best || margins[cell] > best->margin)) {
            const int columns = map.shape.columns;
            best = BestCell{block, static_cast<int>(cell) / columns,
                            static_cast<int>(cell) % columns, margins[cell]};
        }
    }
    return best;
}

std::optional<BestCell> best_in_map(const YieldMap& map) {
    std::optional<BestCell> best;
    for (int block = 0; block < map.shape.blocks; ++block) {
        const auto found = best_in_block(map, block);
        if (found && (!best || found->margin > best->margin)) {
            best = found;
        }
    }
    return best;
}

std::string cell_text(const YieldMap& map, int block, int row, int column) {
    std::string text = map.shape.blocks > 1 ? clock_heading(block) + " " : "";
    return text + "row " + std::to_string(row) + ", column " + std::to_string(column);
}

}  // namespace qv20::yield
