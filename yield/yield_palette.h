#pragma once

// The colours of the yield picture, as 0xRRGGBB. Cells that passed on every board are blue, a
// colour of their own and not a step of the ramp that shades the others from vermilion (no
// board passed) towards yellow (all but a few): blue against vermilion-to-yellow stays apart
// for readers with any of the common colour-vision deficiencies, and in grey the blue is darker
// than every step of the ramp but its first. The counts stay in the cells all the same.

#include <cmath>
#include <cstdint>

namespace qv20::yield {

inline constexpr uint32_t EVERY_BOARD_FILL = 0x0072B2;  // blue
inline constexpr uint32_t NO_BOARD_FILL = 0xD55E00;     // vermilion
inline constexpr uint32_t MOST_BOARDS_FILL = 0xF0E442;  // yellow

// The fill of a cell that `passed` of `boards` boards passed (0 <= passed <= boards, boards >
// 0): blue when all did, else the ramp's step for passed / boards.
inline uint32_t yield_fill(int passed, int boards) {
    if (boards > 0 && passed >= boards) {
        return EVERY_BOARD_FILL;
    }
    const double share = boards > 0 && passed > 0 ? static_cast<double>(passed) / boards : 0.0;
    uint32_t colour = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double from = (NO_BOARD_FILL >> shift) & 0xFF;
        const double to = (MOST_BOARDS_FILL >> shift) & 0xFF;
        colour |= static_cast<uint32_t>(std::lround(from + (to - from) * share)) << shift;
    }
    return colour;
}

// The count's colour on that fill: white on blue, black on the ramp.
inline uint32_t yield_ink(int passed, int boards) {
    return boards > 0 && passed >= boards ? 0xFFFFFF : 0x000000;
}

}  // namespace qv20::yield
