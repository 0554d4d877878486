#pragma once

// Where the maps of a yield picture go: side by side and one under another in a grid whose
// number of columns makes the picture as near to square as it gets, and whether the result is
// a picture one can draw and save whole. Qt's painter draws nothing past 32,767 pixels on a
// side, and a picture past the pixel bound would take more memory than a command should.

#include <cstdint>
#include <string>
#include <vector>

namespace qv20::yield {

inline constexpr int PICTURE_SIDE_MAX = 32767;
inline constexpr int64_t PICTURE_PIXELS_MAX = int64_t{1} << 26;  // 256 MiB at 4 bytes a pixel

struct Extent {
    int width = 0;
    int height = 0;
};

struct GridLayout {
    int columns = 0;
    std::vector<Extent> origins;  // each section's top left corner, as (x, y)
    Extent size;
};

// `sections` in reading order, row by row; each column as wide as its widest section, each
// row as high as its highest, `margin` around the whole and `gap` between.
GridLayout grid_layout(const std::vector<Extent>& sections, int margin, int gap);

bool picture_fits(Extent size);

// "map.png", "map-2.png", "map-3.png", ...: the first is `path` itself.
std::vector<std::string> numbered_files(const std::string& path, std::size_t count);

}  // namespace qv20::yield
