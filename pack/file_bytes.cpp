#include "file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace qv20::pack {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t READ_STEP = std::size_t{1} << 20;

[[noreturn]] void fail_with_errno(int error) {
    throw FileReadError(std::generic_category().message(error ? error : EIO));
}

// A regular file's size lets the buffer be sized once, so the bytes are never moved. Anything
// else (a pipe, a device, a directory) gets no hint and is read step by step until it ends or
// the read reports why it cannot go on.
std::size_t size_hint(const std::string& file_name) {
    std::error_code error;
    auto status = std::filesystem::status(file_name, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return 0;
    }
    auto size = std::filesystem::file_size(file_name, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

// Reads until the buffer is full or the file ends; false when it ended first.
bool fill(std::FILE* file, uint8_t* into, std::size_t want, std::size_t& got) {
    errno = 0;
    got = want ? std::fread(into, 1, want, file) : 0;
    if (std::ferror(file)) {
        fail_with_errno(errno);
    }
    return got == want && !std::feof(file);
}

}  // namespace

std::vector<uint8_t> read_file_bytes(const std::string& file_name) {
    errno = 0;
    File file(std::fopen(file_name.c_str(), "rb"));
    if (!file) {
        fail_with_errno(errno);
    }
    std::vector<uint8_t> bytes(size_hint(file_name));
    std::size_t got = 0;
    if (!fill(file.get(), bytes.data(), bytes.size(), got)) {
        bytes.resize(got);
        return bytes;
    }
    // The file may be longer than its size said (it grew, or it has no size): the rest goes
    // through a small step buffer so that the full buffer above is only moved in that case.
    std::vector<uint8_t> step(READ_STEP);
    bool more = true;
    while (more) {
        more = fill(file.get(), step.data(), step.size(), got);
        bytes.insert(bytes.end(), step.begin(), step.begin() + got);
    }
    return bytes;
}

}  // namespace qv20::pack
