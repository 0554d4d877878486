#include "cli/report_log.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/file_io.h"
#include "base/shown_text.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace qv20 {
namespace {

[[noreturn]] void fail(const std::string& step, const std::string& path,
                       const std::error_code& error) {
    throw std::system_error(error, step + " '" + shown_text(path) + "'");
}

#ifdef _WIN32

std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// Append-only access (base/file_io.h): the system puts every write at the end of the file as
// one piece, also against another program appending to it.
void append_whole(intptr_t handle, const std::string& text, const std::string& path,
                  const std::string& kind) {
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), text.data(), static_cast<DWORD>(text.size()),
                   &written, nullptr)) {
        fail("cannot write the " + kind, path, last_error());
    }
    if (written != text.size()) {
        fail("cannot write the " + kind, path, std::make_error_code(std::errc::no_space_on_device));
    }
}

void close_file(intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

#else

// O_APPEND (base/file_io.h): the kernel puts every write at the end of the file as one piece,
// also against another station appending to the same file.
// Whether the file ends inside a line: the rest of a line that an earlier append could not
// write whole (another program's, or one whose cut could not be taken back).
bool ends_inside_a_line(int fd) {
    struct stat info {};
    char last = '\n';
    return ::fstat(fd, &info) == 0 && info.st_size > 0 &&
           ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

// A write cut short (a full disk) is taken back while nothing was appended after it, so that
// no part of a line is left for the next line to be glued to.
void take_back(int fd, ssize_t written) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (written > 0 && end >= written && ::fstat(fd, &info) == 0 && info.st_size == end) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd, end - written);
    }
}

void append_whole(intptr_t handle, const std::string& text, const std::string& path,
                  const std::string& kind) {
    const int fd = static_cast<int>(handle);
    const std::string piece = ends_inside_a_line(fd) ? "\n" + text : text;
    ssize_t written;
    do {
        written = ::write(fd, piece.data(), piece.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        fail("cannot write the " + kind, path, {errno, std::generic_category()});
    }
    if (static_cast<std::size_t>(written) != piece.size()) {
        take_back(fd, written);
        fail("cannot write the " + kind, path, std::make_error_code(std::errc::no_space_on_device));
    }
}

void close_file(intptr_t fd) {
    ::close(static_cast<int>(fd));
}

#endif

}  // namespace

ReportLog::ReportLog(const std::string& path, std::string kind)
    : path_(path),
      kind_(std::move(kind)),
      file_(open_appending(path, "cannot open the " + kind_)) {}

ReportLog::~ReportLog() {
    close_file(file_);
}

void ReportLog::append(const std::string& line) {
    append_whole(file_, line + "\n", path_, kind_);
}

void ReportLog::append_line(const std::string& text) {
    append_whole(file_, text + "\n", path_, kind_);
}

}  // namespace qv20
