#pragma once

#include <cstddef>
#include <cstdint>

namespace qv20::pack {

// CRC-32 (IEEE 802.3, as zlib computes it) of `size` bytes, continuing from `crc` (0 to start).
uint32_t crc32_of(uint32_t crc, const uint8_t* data, std::size_t size);

// The CRC-32 of two ranges one after the other, from the CRC of each and the second's length.
uint32_t crc32_joined(uint32_t first, uint32_t second, std::size_t second_size);

}  // namespace qv20::pack
