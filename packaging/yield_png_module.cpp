// The picture module of wendrel-yield --png in the Debian packages: the windows' yield picture
// (Qt Gui) behind one C entry, so that the command-line program loads Qt only with --png.

#include <string>
#include <vector>

#include "picture/yield_png.h"

extern "C" __attribute__((visibility("default"))) bool qv20_write_yield_png(
    const std::vector<qv20::yield::YieldMap>& maps, const std::string& path, std::string& error,
    std::vector<std::string>* files) {
    return qv20gui::write_yield_png(maps, path, error, files);
}
