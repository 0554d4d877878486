#pragma once

// The shape of the result map of an SDH or SPI run, as the board sends it: one byte per
// combination tried, 1 where it passed. SDH: 8 clock settings of 8 rows by 8 columns, row-major
// per clock setting; SPI: one block of 12 rows by 8 columns. The engine reads the map with
// these numbers, the windows and the yield map lay it out with them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv20 {

// A passed cell's byte.
inline constexpr uint8_t MAP_CELL_PASS = 1;
// Cells in a row of either map.
inline constexpr int MAP_COLUMNS = 8;
// SDH map: one block of rows per clock setting ("CLK 0" to "CLK 7").
inline constexpr int SDH_MAP_CLOCKS = 8;
// Rows in each block of the SDH map.
inline constexpr int SDH_MAP_ROWS = 8;
// Rows of the SPI map, one block.
inline constexpr int SPI_MAP_ROWS = 12;

struct MapShape {
    int blocks = 1;
    int rows = 0;
    int columns = 0;

    constexpr std::size_t cells() const {
        return static_cast<std::size_t>(blocks) * rows * columns;
    }
    // Byte of (block, row, column) in the map.
    constexpr std::size_t index(int block, int row, int column) const {
        return (static_cast<std::size_t>(block) * rows + row) * columns + column;
    }
};

inline constexpr MapShape SDH_MAP{SDH_MAP_CLOCKS, SDH_MAP_ROWS, MAP_COLUMNS};
inline constexpr MapShape SPI_MAP{1, SPI_MAP_ROWS, MAP_COLUMNS};

// The map's shape for "SDH" and "SPI"; nothing for operations without a map.
inline std::optional<MapShape> shape_of(std::string_view operation) {
    if (operation == "SDH") {
        return SDH_MAP;
    }
    if (operation == "SPI") {
        return SPI_MAP;
    }
    return std::nullopt;
}

// "CLK 2": the heading of an SDH map's block, its clock setting.
inline std::string clock_heading(int block) {
    return "CLK " + std::to_string(block);
}

}  // namespace qv20
