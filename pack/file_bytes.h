#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "pack/pack_buffer.h"

namespace qv20::pack {

// The system's reason why a file could not be opened or read, such as "Is a directory".
class FileReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FileBytes {
    Buffer bytes;
    // CRC-32 of every byte from crc_from on, when asked for and taken while reading.
    std::optional<uint32_t> crc;
};

// The whole file, read straight into the buffer that is returned. With want_crc the CRC-32 of
// the bytes from crc_from on is computed on the way where that is cheaper than a second pass;
// it may still be missing. Raises FileReadError.
FileBytes read_file_bytes(const std::string& file_name, bool want_crc, std::size_t crc_from);

}  // namespace qv20::pack
