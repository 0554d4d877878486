#pragma once

// What the loader reads from a DLL file itself when Windows refuses to load it: the machine it
// was built for and the DLLs it imports, so that the message can say which one is wrong.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv20 {

inline constexpr uint16_t MACHINE_I386 = 0x014C;
inline constexpr uint16_t MACHINE_AMD64 = 0x8664;

struct DllImage {
    uint16_t machine = 0;
    // The names of the DLLs in its import table, as written there.
    std::vector<std::string> imports;
};

// The machine and the imports of a PE file's bytes; nothing when it is not a PE file.
std::optional<DllImage> read_dll_image(const std::vector<uint8_t>& bytes);

}  // namespace qv20
