#include "cli/report_log.h"

#ifdef _WIN32
#include <windows.h>

#include "base/file_name.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/cancel.h"
#ifndef _WIN32
#include "cli/report_append.h"
#endif

#include <cerrno>
#include <system_error>
#include <utility>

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
intptr_t open_for_appending(const std::string& path, const std::string& kind) {
    HANDLE file =
        CreateFileW(system_name(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("cannot open the " + kind, path, last_error());
    }
    return reinterpret_cast<intptr_t>(file);
}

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

// O_APPEND: the kernel puts every write at the end of the file as one piece, also against
// another station appending to the same file. 0666 as for any new file, so that the umask (a
// group's 002) decides who may share the log. Read access lets an append see how the file ends;
// a log that may only be written is still appended to. Opening a FIFO waits for its reader;
// Ctrl+C meanwhile ends the run as a stop, any other signal lets the open go on.
int open_report(const std::string& path, int access) {
    int fd;
    do {
        fd = ::open(path.c_str(), access | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EINTR) {
            throw_if_cancelled();
        }
    } while (fd < 0 && errno == EINTR);
    return fd;
}

intptr_t open_for_appending(const std::string& path, const std::string& kind) {
    // A FIFO opened for reading too would not wait for its reader.
    struct stat info {};
    const bool fifo = ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    int fd = open_report(path, fifo ? O_WRONLY : O_RDWR);
    if (fd < 0 && errno == EACCES && !fifo) {
        fd = open_report(path, O_WRONLY);
    }
    if (fd < 0) {
        fail("cannot open the " + kind, path, {errno, std::generic_category()});
    }
    return fd;
}

void append_whole(intptr_t handle, const std::string& text, const std::string& path,
                  const std::string& kind) {
    append_locked(static_cast<int>(handle), text, path, kind);
}

void close_file(intptr_t fd) {
    ::close(static_cast<int>(fd));
}

#endif

}  // namespace

ReportLog::ReportLog(const std::string& path, std::string kind)
    : path_(path), kind_(std::move(kind)), file_(open_for_appending(path, kind_)) {}

ReportLog::~ReportLog() {
    close_file(file_);
}

void ReportLog::append(const std::string& line) {
    append_line(line);
}

void ReportLog::append_line(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    append_whole(file_, text + "\n", path_, kind_);
}

void ReportLog::reopen() {
    const intptr_t fresh = open_for_appending(path_, kind_);
    std::lock_guard<std::mutex> guard(lock_);
    close_file(file_);
    file_ = fresh;
}

}  // namespace qv20
