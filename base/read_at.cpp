/*
 * Reads at a given offset and finds a regular file's size, with one pair of functions for Windows
 * and one for POSIX that answer alike. Nothing is kept between calls, and a read may come back
 * short, so a caller that needs a full block goes on from the offset plus the count.
 */
#include "base/read_at.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv20 {

#ifdef _WIN32

long long read_at(int fd, void* into, std::size_t size, uint64_t offset) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    // Offset 0x100000010 becomes 0x10 here and 1 in OffsetHigh.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = size > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(file, into, want, &got, &at)) {
        return got;
    }
    // Windows calls a read from the end an error; pread answers 0, so this does too.
    if (GetLastError() == ERROR_HANDLE_EOF) {
        return 0;
    }
    errno = EIO;
    return -1;
}

std::optional<uint64_t> regular_file_size(int fd) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
        !GetFileSizeEx(file, &size)) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(size.QuadPart);
}

#else

long long read_at(int fd, void* into, std::size_t size, uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
        // A read that a signal interrupted is repeated, not reported.
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

std::optional<uint64_t> regular_file_size(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(status.st_size);
}

#endif

}  // namespace qv20
