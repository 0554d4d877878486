/*
 * Places sections in a grid by trying each column count from one to the number of sections and
 * keeping the layout whose longer side is shortest. Positions are summed in 64 bits and clamped to
 * int only when stored, so an oversized picture reaches the size check as a huge one, not a
 * wrapped one. File names are numbered from a single path, apart from the layout.
 */
#include "yield/picture_layout.h"

#include <algorithm>

namespace qv20::yield {
namespace {

// The layout with `columns` columns.
GridLayout layout_with(const std::vector<Extent>& sections, int columns, int margin, int gap) {
    const std::size_t across = static_cast<std::size_t>(columns);
    // Rounds up, so a last row that is not full still counts: 5 sections in 2 columns give 6 / 2 =
    // 3 rows.
    const std::size_t rows = (sections.size() + across - 1) / across;
    std::vector<int64_t> widths(across, 0);
    std::vector<int64_t> heights(rows, 0);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        widths[i % across] = std::max<int64_t>(widths[i % across], sections[i].width);
        heights[i / across] = std::max<int64_t>(heights[i / across], sections[i].height);
    }
    std::vector<int64_t> lefts(across, margin);
    std::vector<int64_t> tops(rows, margin);
    for (std::size_t c = 1; c < across; ++c) {
        // With margin 10, gap 5 and widths 100 and 60, the lefts are 10 and 115, and the picture
        // is 115 + 60 + 10 = 185 wide.
        lefts[c] = lefts[c - 1] + widths[c - 1] + gap;
    }
    for (std::size_t r = 1; r < rows; ++r) {
        tops[r] = tops[r - 1] + heights[r - 1] + gap;
    }
    // Sides past an int are clamped: such a picture does not fit in any case.
    const auto clamp = [](int64_t value) {
        return static_cast<int>(std::min<int64_t>(value, INT32_MAX));
    };
    GridLayout layout;
    layout.columns = columns;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        layout.origins.push_back({clamp(lefts[i % across]), clamp(tops[i / across])});
    }
    if (!sections.empty()) {
        layout.size = {clamp(lefts.back() + widths.back() + margin),
                       clamp(tops.back() + heights.back() + margin)};
    }
    return layout;
}

}  // namespace

GridLayout grid_layout(const std::vector<Extent>& sections, int margin, int gap) {
    if (sections.empty()) {
        return {};
    }
    GridLayout best = layout_with(sections, 1, margin, gap);
    const int count = static_cast<int>(sections.size());
    for (int columns = 2; columns <= count; ++columns) {
        GridLayout layout = layout_with(sections, columns, margin, gap);
        // A tie keeps the fewer columns: two squares make a picture as tall in one column as it is
        // wide in two, so one stays.
        if (std::max(layout.size.width, layout.size.height) <
            std::max(best.size.width, best.size.height)) {
            best = std::move(layout);
        }
    }
    return best;
}

bool picture_fits(Extent size) {
    return size.width <= PICTURE_SIDE_MAX && size.height <= PICTURE_SIDE_MAX &&
           int64_t{size.width} * size.height <= PICTURE_PIXELS_MAX;
}

std::vector<std::string> numbered_files(const std::string& path, std::size_t count) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot in a directory's name or at the start of the file's name begins no extension:
    // "out.d/map" becomes "out.d/map-2", and "out/.map" becomes "out/.map-2".
    const bool suffix =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = suffix ? path.substr(0, dot) : path;
    const std::string extension = suffix ? path.substr(dot) : "";
    std::vector<std::string> files;
    files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = i == 0 ? path : stem;
        if (i > 0) {
            name += "-" + std::to_string(i + 1);
            name += extension;
        }
        files.push_back(std::move(name));
    }
    return files;
}

}  // namespace qv20::yield
