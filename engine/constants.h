#pragma once

#include <cstddef>
#include <cstdint>

namespace qv20 {

// Acknowledge word; on the wire AA 55 AA 55.
inline constexpr uint32_t ACK = 0x55AA55AA;
// Size of one chunk of a streamed payload; the last chunk may be shorter.
inline constexpr std::size_t TRANSFER_SIZE = 4096;

// Media codes: the value of the media selection request.
inline constexpr int DEV_DDR = 0;
inline constexpr int DEV_SPI = 1;
inline constexpr int DEV_SDH = 2;
inline constexpr int DEV_USBD = 3;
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

// Start address of the DDR calibration image and of the writer image.
inline constexpr uint64_t DDR_START_ADDRESS = 0x2803C000;

}  // namespace qv20
