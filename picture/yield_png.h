#pragma once

// wendrel-yield's picture: the yield maps drawn with the windows' map picture into a PNG file.
// The interface holds no Qt, so the program's text part stays free of it.

#include <string>
#include <vector>

#include "yield/yield_map.h"

namespace qv20gui {

// Writes the maps, one under another with a title each, as a PNG at `path`. The file is
// replaced only once the picture is whole, as qv20::replace_file replaces it. Without a Qt
// application yet, it makes one on Qt's offscreen platform (unless QT_QPA_PLATFORM names another),
// so no display is needed. False with `error` set ("out.png: cannot write: Permission denied") when
// it could not.
bool write_yield_png(const std::vector<qv20::yield::YieldMap>& maps, const std::string& path,
                     std::string& error);

}  // namespace qv20gui
