#pragma once

// Every kind of file the tools read, with the most bytes read of it: far above any real file of
// the kind, so that only an input without end (/dev/zero, an endless FIFO) or a wrong file meets
// the bound, and it ends with a message naming the file instead of the memory running out. The
// README's "Files read" table states the same bounds.

#include <cstdint>

namespace qv20 {

struct InputKind {
    // How a message names the kind: "more than a DDR parameter text can be".
    const char* what;
    uint64_t max_size;
    // A file the tool itself writes (.config): anything but a regular file is refused, and a
    // FIFO without a writer is never waited for.
    bool regular_only = false;
};

inline constexpr uint64_t KIB = 1024;
inline constexpr uint64_t MIB = KIB * 1024;
inline constexpr uint64_t GIB = MIB * 1024;

namespace input {
// Init blob, calibration firmware, writer firmware, writer image and DDR image.
inline constexpr InputKind BOARD_IMAGE{"a board image", 1 * GIB};
inline constexpr InputKind DDR_TEXT{"a DDR parameter text", 64 * MIB};
inline constexpr InputKind INFO_JSON{"info.json", 16 * MIB};
inline constexpr InputKind CONFIG{".config", 64 * KIB, true};
// Held whole in memory, as the board images are.
inline constexpr InputKind PACK{"a pack file", 4 * GIB};
// Read line by line, never whole.
inline constexpr InputKind RESULTS_LOG{"a results log", 64 * GIB};
inline constexpr uint64_t RESULTS_LOG_LINE = 16 * MIB;
// libusb-1.0.dll, read on Windows to tell a 32-bit DLL or a missing dependency by name.
inline constexpr InputKind LIBRARY{"a DLL", 256 * MIB};
}  // namespace input

}  // namespace qv20
