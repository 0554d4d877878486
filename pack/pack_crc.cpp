#include "pack/pack_crc.h"

// Where zlib's offsets are 32 bits wide (Windows), its header declares the 64-bit forms only
// on request.
#if defined(_WIN32) && !defined(_LARGEFILE64_SOURCE)
#define _LARGEFILE64_SOURCE 1
#define _LFS64_LARGEFILE 1
#endif
#include <zlib.h>

namespace qv20::pack {

uint32_t crc32_of(uint32_t crc, const uint8_t* data, std::size_t size) {
    // crc32_z takes a size_t length, so files past 4 GiB are covered in one call.
    return static_cast<uint32_t>(crc32_z(crc, data, size));
}

uint32_t crc32_joined(uint32_t first, uint32_t second, std::size_t second_size) {
    return static_cast<uint32_t>(
        crc32_combine64(first, second, static_cast<z_off64_t>(second_size)));
}

}  // namespace qv20::pack
