#pragma once

// Builds pack files byte by byte for the tests: marker, CRC, count, then the entries, each on
// the next multiple of 16.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/kept_dir.h"
#include "tests/support/temp_dir.h"

namespace qv20::test {

using Bytes = std::vector<uint8_t>;

inline void put_le(Bytes& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline uint64_t read_le_at(const Bytes& bytes, std::size_t pos) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes.at(pos + i);
    }
    return value;
}

inline void set_le32(Bytes& bytes, std::size_t pos, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[pos + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A recognisable image: byte i is (seed + i) mod 256.
inline Bytes pattern(std::size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i);
    }
    return bytes;
}

class PackBuilder {
  public:
    explicit PackBuilder(uint32_t count) {
        bytes_ = {' ', 'Q', 'Z', 'R'};
        put_le(bytes_, 0, 4);  // CRC, set by crc_fixed()
        put_le(bytes_, count, 4);
        put_le(bytes_, 0xDEADBEEF, 4);  // not read
    }

    // An entry whose size field says declared_size while the image bytes are `image`.
    PackBuilder& entry(uint64_t declared_size, uint64_t attr_a, uint32_t attr_b,
                       const Bytes& image) {
        put_le(bytes_, declared_size, 8);
        put_le(bytes_, attr_a, 8);
        put_le(bytes_, attr_b, 4);
        put_le(bytes_, 0xCAFEF00D, 4);  // not read
        bytes_.insert(bytes_.end(), image.begin(), image.end());
        while (bytes_.size() % 16 != 0) {
            bytes_.push_back(0xEE);
        }
        return *this;
    }
    PackBuilder& image(uint64_t attr_a, uint32_t attr_b, const Bytes& image) {
        return entry(image.size(), attr_a, attr_b, image);
    }
    PackBuilder& raw(const Bytes& tail) {
        bytes_.insert(bytes_.end(), tail.begin(), tail.end());
        return *this;
    }
    PackBuilder& cut_to(std::size_t size) {
        bytes_.resize(size);
        return *this;
    }

    // The bytes with the CRC field over offset 8 to the end filled in.
    Bytes crc_fixed() const {
        Bytes bytes = bytes_;
        uLong crc = crc32(0, bytes.data() + 8, static_cast<uInt>(bytes.size() - 8));
        set_le32(bytes, 4, static_cast<uint32_t>(crc));
        return bytes;
    }

  private:
    Bytes bytes_;
};

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A fresh directory for one test, removed with everything in it at the end of a passing test.
class TempDir {
  public:
    TempDir() : path_(qv20test::make_temp_dir("qv20-pack")) {}
    ~TempDir() { qv20test::remove_unless_failed(path_.string()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace qv20::test
