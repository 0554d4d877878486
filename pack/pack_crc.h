#pragma once

#include <cstdint>
#include <vector>

namespace qv20::pack {

// CRC-32 (IEEE 802.3, as zlib computes it) of every byte from `from` to the end.
uint32_t crc32_from(const std::vector<uint8_t>& bytes, uint64_t from);

}  // namespace qv20::pack
