#pragma once

// The widest value of each setting that a run's command block carries, for the engine that
// reads the settings from a command line or a window's fields and for the yield map that reads
// them back from a results log: a setting one of them takes, the other takes too.

#include <cstdint>

namespace qv20 {

// The SDH and SPI runs' speed, decimal.
inline constexpr uint64_t SPEED_MAX = 0xFFFFFFFF;
// The DDR test length, hexadecimal.
inline constexpr uint64_t TEST_LENGTH_MAX = 0xFFFFFFFF;
// The SDH runs' PJ_DSL and PJ_DSH settings, hexadecimal.
inline constexpr uint64_t SDH_SETTING_MAX = UINT64_MAX;

}  // namespace qv20
