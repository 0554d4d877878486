#include "files.h"

#include "file_io.h"

namespace qv20 {

Bytes read_input(const std::string& path, const std::string& failed_line) {
    try {
        return read_binary_file(path);
    } catch (const std::system_error& error) {
        out::print(failed_line);
        throw ExitRequest(error.what());
    }
}

uint32_t word_value(const Bytes& bytes) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

void put_le(Bytes& out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace qv20
