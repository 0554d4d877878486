#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv20::pack {

// The system's reason why a file could not be opened or read, such as "Is a directory".
class FileReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole file, read straight into the buffer that is returned. Raises FileReadError.
std::vector<uint8_t> read_file_bytes(const std::string& file_name);

}  // namespace qv20::pack
