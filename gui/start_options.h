#pragma once

// The start options of the windowed application. Without any, the normal start with the
// launcher; the others open one window directly.

#include <string>

namespace qv20gui {

// Help and Version print their text and end without a window.
enum class Start { Normal, DdrWindow, SdWindow, Preview, Help, Version };

struct StartOptions {
    Start start = Start::Normal;
    // For Start::Preview: "ddr", "sd" or "launcher".
    std::string preview;
    // Set when the options cannot be used; says why.
    std::string error;
};

StartOptions parse_start_options(int argc, char** argv);

inline constexpr const char* START_USAGE =
    "Usage: qv20-calibration-tool [--ddr | --sd | --preview ddr|sd|launcher | --help | "
    "--version]\n";

}  // namespace qv20gui
