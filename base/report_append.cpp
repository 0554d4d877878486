#include "base/report_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/shown_text.h"

namespace qv20 {
namespace {

[[noreturn]] void fail(const std::string& kind, const std::string& path,
                       const std::error_code& error) {
    throw std::system_error(error, "cannot write the " + kind + " '" + shown_text(path) + "'");
}

// Held for one append; a file that takes no lock (some network file systems) is appended to
// without one, as before.
class FileLock {
  public:
    explicit FileLock(int fd) : fd_(fd) {
        int rc;
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        locked_ = rc == 0;
    }
    ~FileLock() {
        if (locked_) {
            ::flock(fd_, LOCK_UN);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_;
    bool locked_ = false;
};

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
        static_cast<void>(::ftruncate(fd, end - written));
    }
}

}  // namespace

void append_locked(int fd, const std::string& text, const std::string& path,
                   const std::string& kind) {
    const FileLock lock(fd);
    const std::string piece = ends_inside_a_line(fd) ? "\n" + text : text;
    ssize_t written;
    do {
        written = ::write(fd, piece.data(), piece.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        fail(kind, path, {errno, std::generic_category()});
    }
    if (static_cast<std::size_t>(written) != piece.size()) {
        take_back(fd, written);
        fail(kind, path, std::make_error_code(std::errc::no_space_on_device));
    }
}

}  // namespace qv20
