#pragma once

// Little-endian byte codecs: every multi-byte integer on the wire and in the files the tool
// reads or writes byte-wise is unsigned and little-endian, low byte first.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qv20 {

// Writes the low `width` bytes of `value` at `at`.
inline void store_le(uint8_t* at, uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Appends the low `width` bytes of `value`.
inline void put_le(std::vector<uint8_t>& out, uint64_t value, std::size_t width) {
    out.resize(out.size() + width);
    store_le(out.data() + out.size() - width, value, width);
}

// Overwrites `width` bytes at `offset`; a field past the end throws std::out_of_range.
inline void put_le_at(std::vector<uint8_t>& out, std::size_t offset, uint64_t value,
                      std::size_t width) {
    if (offset > out.size() || width > out.size() - offset) {
        throw std::out_of_range("little-endian field past the end of its buffer");
    }
    store_le(out.data() + offset, value, width);
}

// The value of `width` bytes at `data`, of which only `available` are present: the missing high
// bytes read as zero, so a short answer or file never reads outside its buffer.
inline uint64_t get_le(const uint8_t* data, std::size_t available, std::size_t width) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < width && i < available; ++i) {
        value |= uint64_t{data[i]} << (8 * i);
    }
    return value;
}

// The u32 value of up to four bytes received from a board.
inline uint32_t word_value(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(get_le(bytes.data(), bytes.size(), 4));
}

}  // namespace qv20
