#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qv20::pack {

// Reads `size` bytes from the start of an open file into `into` with several threads at once,
// each taking one part and (with want_crc) computing its CRC-32 while the bytes are still in
// its cache; the parts' CRCs are joined into that of every byte from crc_from on. Faulting in a
// large fresh buffer and checksumming it then run side by side instead of one after the other.
//
// Returns false, with `into` in an unknown state, when the file did not hold `size` bytes
// (it shrank) or a read failed; the caller then reads it the plain way, from the start.
struct PartsRead {
    bool complete = false;
    std::optional<uint32_t> crc;
};
PartsRead read_in_parts(int fd, uint8_t* into, std::size_t size, bool want_crc,
                        std::size_t crc_from);

}  // namespace qv20::pack
