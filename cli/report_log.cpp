#include "cli/report_log.h"

#ifdef _WIN32
#include <windows.h>

#include "base/file_name.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "base/cancel.h"

#include <cerrno>
#include <system_error>

namespace qv20 {
namespace {

[[noreturn]] void fail(const std::string& step, const std::string& path,
                       const std::error_code& error) {
    throw std::system_error(error, step + " '" + path + "'");
}

#ifdef _WIN32

std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// Append-only access: the system puts every write at the end of the file as one piece, also
// against another program appending to it.
intptr_t open_for_appending(const std::string& path) {
    HANDLE file = CreateFileW(wide_from_utf8(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("cannot open the report", path, last_error());
    }
    return reinterpret_cast<intptr_t>(file);
}

void append_whole(intptr_t handle, const std::string& text, const std::string& path) {
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), text.data(), static_cast<DWORD>(text.size()),
                   &written, nullptr)) {
        fail("cannot write the report", path, last_error());
    }
    if (written != text.size()) {
        fail("cannot write the report", path, std::make_error_code(std::errc::no_space_on_device));
    }
}

void close_file(intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

#else

// O_APPEND: the kernel puts every write at the end of the file as one piece, also against
// another station appending to the same file. Opening a FIFO waits for its reader; Ctrl+C
// meanwhile ends the run as a stop, any other signal lets the open go on.
intptr_t open_for_appending(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EINTR) {
            throw_if_cancelled();
        }
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail("cannot open the report", path, {errno, std::generic_category()});
    }
    return fd;
}

void append_whole(intptr_t fd, const std::string& text, const std::string& path) {
    ssize_t written;
    do {
        written = ::write(static_cast<int>(fd), text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        fail("cannot write the report", path, {errno, std::generic_category()});
    }
    if (static_cast<std::size_t>(written) != text.size()) {
        fail("cannot write the report", path, std::make_error_code(std::errc::no_space_on_device));
    }
}

void close_file(intptr_t fd) {
    ::close(static_cast<int>(fd));
}

#endif

}  // namespace

ReportLog::ReportLog(const std::string& path) : path_(path), file_(open_for_appending(path)) {}

ReportLog::~ReportLog() {
    close_file(file_);
}

void ReportLog::append(const std::string& line) {
    append_whole(file_, line + "\n", path_);
}

}  // namespace qv20
