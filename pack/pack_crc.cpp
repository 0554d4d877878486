#include "pack_crc.h"

#include <zlib.h>

namespace qv20::pack {

uint32_t crc32_from(const std::vector<uint8_t>& bytes, uint64_t from) {
    if (from >= bytes.size()) {
        return 0;
    }
    // crc32_z takes a size_t length, so files past 4 GiB are covered in one call.
    return static_cast<uint32_t>(
        crc32_z(crc32_z(0, Z_NULL, 0), bytes.data() + from, bytes.size() - from));
}

}  // namespace qv20::pack
