#pragma once

// wendrel-yield's picture: the yield maps drawn with the windows' map picture into a PNG file.
// The interface holds no Qt, so the program's text part stays free of it.

#include <string>
#include <vector>

#include "yield/yield_map.h"

namespace qv20gui {

// Writes the maps, in a grid with a title each, as a PNG at `path`. A picture too large to be
// drawn whole (yield/picture_layout.h) becomes pages of as many maps as fit each, `path` and
// then "-2", "-3", ... before its extension; a single map too large is an error. Each file is
// replaced only once its picture is whole. `files` gets each file's name (with its maps'
// settings when there are several: "map-2.png: SDH 200 0x9 0x0 (4-bit bus) to SDH 200 0x11
// 0x0 (4-bit bus) (9 maps)"). Without a Qt application yet, it makes one on Qt's offscreen platform
// (unless QT_QPA_PLATFORM names another), so no display is needed; Qt's own notices are not
// printed. False with `error` set ("out.png: cannot write: Permission denied") when it could
// not.
bool write_yield_png(const std::vector<qv20::yield::YieldMap>& maps, const std::string& path,
                     std::string& error, std::vector<std::string>* files = nullptr);

}  // namespace qv20gui
