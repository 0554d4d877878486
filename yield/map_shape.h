#pragma once

// The shape of the result map of an SDH or SPI run, as the board sends it: one byte per
// combination tried, 1 where it passed. SDH: 8 clock settings of 8 rows by 8 columns, row-major
// per clock setting; SPI: one block of 12 rows by 8 columns.

#include <cstddef>
#include <optional>
#include <string_view>

namespace qv20::yield {

struct MapShape {
    int blocks = 1;
    int rows = 0;
    int columns = 0;

    std::size_t cells() const { return static_cast<std::size_t>(blocks) * rows * columns; }
    // Byte of (block, row, column) in the map.
    std::size_t index(int block, int row, int column) const {
        return (static_cast<std::size_t>(block) * rows + row) * columns + column;
    }
};

// The map's shape for "SDH" and "SPI"; nothing for operations without a map.
inline std::optional<MapShape> shape_of(std::string_view operation) {
    if (operation == "SDH") {
        return MapShape{8, 8, 8};
    }
    if (operation == "SPI") {
        return MapShape{1, 12, 8};
    }
    return std::nullopt;
}

}  // namespace qv20::yield
