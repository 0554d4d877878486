#pragma once

// The settings of an SDH or SPI run as the board receives them: numbers, read from the run's
// words as wendrel reads them, so that "0x1" and "1" are one setting and settings sort as
// numbers. SDH: SPEED (decimal), PJ_DSL and PJ_DSH (hexadecimal, "0x" optional) and the bus
// width of -o 8bit; SPI: SPEED (decimal).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qv20::yield {

struct RunSettings {
    std::string operation;         // "SDH" or "SPI"
    int bus_width = 0;             // SDH: 4 (the board's default) or 8; 0 for SPI
    std::vector<uint64_t> values;  // SDH: speed, PJ_DSL, PJ_DSH; SPI: speed

    // SDH before SPI, then by bus width, then value by value.
    bool operator<(const RunSettings& other) const {
        const int rank = rank_of_operation();
        const int other_rank = other.rank_of_operation();
        return std::tie(rank, bus_width, values) <
               std::tie(other_rank, other.bus_width, other.values);
    }
    bool operator==(const RunSettings& other) const {
        return operation == other.operation && bus_width == other.bus_width &&
               values == other.values;
    }

  private:
    int rank_of_operation() const { return operation == "SDH" ? 0 : 1; }
};

// The values of the run's words, or nothing when they are not what wendrel takes for the
// operation. Words past those the operation takes are not read.
std::optional<std::vector<uint64_t>> settings_values(std::string_view operation,
                                                     const std::vector<std::string>& words);

// The names of the values, for tables: {"speed", "pj_dsl", "pj_dsh"} or {"speed"}.
const std::vector<std::string>& settings_names(std::string_view operation);

// "0x1f": a PJ setting as the text shows it.
std::string hex_text(uint64_t value);

// "SDH 200 0x1 0x2 (4-bit bus)", "SPI 100": the values as one types them.
std::string settings_text(const RunSettings& settings);

}  // namespace qv20::yield
