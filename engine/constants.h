#pragma once

// The tool's own codes and texts, as the front ends pass and print them. The media codes and
// the start address that a front end hands to an operation are the board's own numbers: they
// come with engine/wire.h.

#include <cstddef>
#include <cstdint>

#include "engine/wire.h"

namespace qv20 {

// A media word that names no media.
inline constexpr int DEV_UNKNOWN = 255;

// Option codes.
inline constexpr int OPT_NONE = 0;
inline constexpr int OPT_SDH_8BIT = 1;
inline constexpr int OPT_DDR_800 = 2;
inline constexpr int OPT_DDR_667 = 3;
inline constexpr int OPT_SETINFO = 8;
inline constexpr int OPT_UNKNOWN = 255;

inline constexpr const char* VERSION = "v0.37";
// The ownership notice under the version line of every program of the tool.
inline constexpr const char* OWNERSHIP = "Copyright (C) 2026 Tessaly Tools. All rights reserved.";

// Install directories searched for init blobs and the writer firmware.
inline constexpr const char* WINDOWS_PATH = "C:\\Program Files (x86)\\Tessaly Tools\\Wendrel\\";
inline constexpr const char* LINUX_PATH = "/usr/share/wendrel/";

}  // namespace qv20
