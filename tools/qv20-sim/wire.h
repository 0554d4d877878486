/*
 * Holds the constants of the board's protocol and the helpers that convert numbers to and from
 * little-endian bytes. The helpers work by shifting, so the host's byte order does not matter.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv20sim {

inline constexpr uint32_t BOARD_ACK = 0x55AA55AA;
inline constexpr std::size_t CHUNK_LIMIT = 4096;
inline constexpr uint32_t INIT_LOAD_ADDRESS = 0x28030000;
inline constexpr uint32_t SRAM_LOAD_ADDRESS = 0x28000000;
inline constexpr uint32_t DDR_LOAD_ADDRESS = 0x87000000;

inline constexpr uint8_t VENDOR_OUT = 0x40;
inline constexpr uint8_t REQUEST_LENGTH = 0xA0;
inline constexpr uint8_t REQUEST_MEDIA = 0xB0;
inline constexpr uint16_t LENGTH_VALUE = 0x12;
inline constexpr uint16_t INFO_VALUE = 5;
inline constexpr std::size_t INFO_RECORD_SIZE = 80;

inline constexpr int MEDIA_DDR = 0;
inline constexpr int MEDIA_SPI = 1;
inline constexpr int MEDIA_SDH = 2;
inline constexpr int MEDIA_USBD = 3;

// Byte i lands at bit 8 * i, so AA 55 with width 2 gives 0x55AA. Width must not exceed 8; at()
// throws when the field runs past the end.
inline uint64_t get_le(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t width) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<uint64_t>(bytes.at(offset + i)) << (8 * i);
    }
    return value;
}

// Does not grow the vector, so it must already have room. Bits of the value above `width` bytes
// are dropped.
inline void put_le(std::vector<uint8_t>& bytes, std::size_t offset, std::size_t width,
                   uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline std::vector<uint8_t> le_word(uint32_t value) {
    std::vector<uint8_t> bytes(4);
    put_le(bytes, 0, 4, value);
    return bytes;
}

inline std::string to_hex(const uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half comes first: 0xA5 becomes "a5".
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0x0F]);
    }
    return text;
}

}  // namespace qv20sim
