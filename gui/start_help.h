#pragma once

// What `--help` and `--version` of the windowed application print. Both are printed before
// any window or display is needed, so that they work on a machine without one.

#include <string>

namespace qv20gui {

// The windows, the start options and Qt's own options, for a terminal.
std::string start_help();
// "QV20 Calibration Tool v0.37", then the ownership notice, as `wendrel -v` prints them.
std::string start_version();

}  // namespace qv20gui
