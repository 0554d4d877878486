#include "pack/file_bytes.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "base/file_name.h"
#include "base/input_kinds.h"
#include "base/read_at.h"
#include "pack/parallel_read.h"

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

// A pack file longer than any real one (or one without end, /dev/zero) is refused, a regular
// file before it is read.
void require_within_bound(uint64_t size) {
    if (size > input::PACK.max_size) {
        throw FileReadError("longer than " + size_text(input::PACK.max_size) + ", more than " +
                            input::PACK.what + " can be");
    }
}

// A regular file's size lets the buffer be sized once, so the bytes are never moved. Anything
// else (a pipe, a device, a directory) gets no hint and is read step by step until it ends or
// the read reports why it cannot go on.
std::size_t size_hint(const std::string& file_name) {
    std::error_code error;
    const auto path = system_path(file_name);
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return 0;
    }
    auto size = std::filesystem::file_size(path, error);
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

Buffer read_in_sequence(std::FILE* file, std::size_t expected) {
    require_within_bound(expected);
    Buffer bytes(expected);
    std::size_t got = 0;
    if (!fill(file, bytes.data(), bytes.size(), got)) {
        bytes.shrink_to(got);
        return bytes;
    }
    // The file may be longer than expected (it grew, or it has no size): the rest goes through
    // a small step buffer so that the full buffer above is only moved in that case.
    std::vector<uint8_t> step(READ_STEP);
    bool more = true;
    while (more) {
        more = fill(file, step.data(), step.size(), got);
        require_within_bound(bytes.size() + got);
        bytes.append(step.data(), got);
    }
    return bytes;
}

// A buffer of a large file's size is asked for in 2 MiB pages where the kernel gives them on
// request (transparent huge pages): the fresh buffer's page faults, one per 4 KiB page, would
// otherwise cost a good part of what reading the file does. Only a hint; without it the pages
// are the usual ones.
void ask_large_pages(uint8_t* data, std::size_t size) {
#ifdef __linux__
    constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;
    // The whole large pages within the buffer: from the first boundary on.
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t skip = (LARGE_PAGE - first % LARGE_PAGE) % LARGE_PAGE;
    if (size > skip && (size - skip) >= LARGE_PAGE) {
        ::madvise(data + skip, (size - skip) & ~(LARGE_PAGE - 1), MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

bool ends_at(int fd, std::size_t size) {
    uint8_t probe;
    return read_at(fd, &probe, 1, size) == 0;
}

// A regular file read in parts on several threads; nothing when the file changed under the
// read or a read failed, so that the plain read gives the answer (and the error's text).
std::optional<FileBytes> read_regular(std::FILE* file, bool want_crc, std::size_t crc_from) {
    const int fd = fileno(file);
    const auto file_size = regular_file_size(fd);
    if (!file_size || *file_size == 0 || static_cast<std::size_t>(*file_size) != *file_size) {
        return std::nullopt;
    }
    require_within_bound(*file_size);
    auto size = static_cast<std::size_t>(*file_size);
    Buffer bytes(size);
    ask_large_pages(bytes.data(), size);
    auto parts = read_in_parts(fd, bytes.data(), size, want_crc, crc_from);
    if (!parts.complete || !ends_at(fd, size)) {
        return std::nullopt;
    }
    return FileBytes{std::move(bytes), parts.crc};
}

}  // namespace

FileBytes read_file_bytes(const std::string& file_name, bool want_crc, std::size_t crc_from) {
    errno = 0;
    File file(open_file(file_name, "rb"));
    if (!file) {
        fail_with_errno(errno);
    }
    if (auto read = read_regular(file.get(), want_crc, crc_from)) {
        return std::move(*read);
    }
    // The reads at offsets may have moved the file's position (they do on Windows).
    std::rewind(file.get());
    return FileBytes{read_in_sequence(file.get(), size_hint(file_name)), std::nullopt};
}

}  // namespace qv20::pack
