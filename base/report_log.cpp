#include "base/report_log.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/file_io.h"
#include "base/shown_text.h"
#include "base/windows_error.h"
#ifndef _WIN32
#include "base/report_append.h"
#endif

#include <cerrno>
#include <system_error>
#include <utility>

namespace qv20 {
namespace {

#ifdef _WIN32

[[noreturn]] void fail(const std::string& step, const std::string& path,
                       const std::error_code& error) {
    throw std::system_error(error, step + " '" + shown_text(path) + "'");
}

std::error_code last_error() {
    return windows_error(GetLastError());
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
// also against another station appending to the same file; base/report_append.h keeps the
// lines whole.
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
    : path_(path),
      kind_(std::move(kind)),
      file_(open_appending(path, "cannot open the " + kind_)) {}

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
    const intptr_t fresh = open_appending(path_, "cannot open the " + kind_);
    std::lock_guard<std::mutex> guard(lock_);
    close_file(file_);
    file_ = fresh;
}

}  // namespace qv20
