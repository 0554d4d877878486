#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace qv20 {
namespace {

[[noreturn]] void raise_file_error(int error, const char* what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), std::string(what) + " '" + path + "'");
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The size is only a hint: a file that grows while it is read is still read to its end.
template <class Buffer>
Buffer read_whole(const std::string& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        raise_file_error(errno, "cannot open", path);
    }
    struct stat info {};
    Buffer data;
    if (::fstat(file.fd, &info) == 0 && info.st_size > 0) {
        data.reserve(static_cast<std::size_t>(info.st_size));
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            raise_file_error(errno, "cannot read", path);
        }
        if (got == 0) {
            return data;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
}

// The file that `path` names: a symbolic link is followed to its last target, which need not
// exist yet, so that replacing the file leaves the user's link in place.
std::string link_target(const std::string& path) {
    std::string target = path;
    // As many links as the kernel follows before it gives up with ELOOP.
    constexpr int MAX_LINKS = 40;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        char buffer[4096];
        const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer);
        if (length < 0) {
            return target;
        }
        const std::string next(buffer, static_cast<std::size_t>(length));
        const auto slash = target.rfind('/');
        // A relative link is relative to the directory that holds it.
        if ((!next.empty() && next.front() == '/') || slash == std::string::npos) {
            target = next;
        } else {
            target.resize(slash + 1);
            target += next;
        }
    }
    raise_file_error(ELOOP, "cannot replace", path);
}

// A new file beside `target` that no other writer can have opened. Errors name `shown`, the
// file the user knows, never the temporary name.
int create_temp(const std::string& target, const std::string& shown, std::string& temp_path) {
    std::random_device seed;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_path = target + ".tmp" + std::to_string(seed());
        // 0666 as for any new file: the umask takes off what the user does not want.
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            raise_file_error(errno, "cannot write", shown);
        }
    }
    raise_file_error(EEXIST, "cannot write", shown);
}

// The replacement keeps the old file's permission bits; a new file keeps those it was made with.
void keep_mode(int fd, const std::string& target, const std::string& shown) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        return;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        raise_file_error(errno, "cannot write", shown);
    }
}

void write_all(int fd, const char* data, std::size_t size, const std::string& shown) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            raise_file_error(errno, "cannot write", shown);
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    // A full disk may only show when the data goes to the device.
    if (::fsync(fd) != 0) {
        raise_file_error(errno, "cannot write", shown);
    }
}

}  // namespace

std::string read_text_file(const std::string& path) {
    return read_whole<std::string>(path);
}

std::vector<uint8_t> read_binary_file(const std::string& path) {
    return read_whole<std::vector<uint8_t>>(path);
}

void replace_file(const std::string& path, const void* data, std::size_t size) {
    const std::string target = link_target(path);
    std::string temp_path;
    Fd temp{create_temp(target, path, temp_path)};
    try {
        keep_mode(temp.fd, target, path);
        write_all(temp.fd, static_cast<const char*>(data), size, path);
        const int fd = temp.fd;
        temp.fd = -1;
        if (::close(fd) != 0) {
            raise_file_error(errno, "cannot write", path);
        }
        if (std::rename(temp_path.c_str(), target.c_str()) != 0) {
            raise_file_error(errno, "cannot replace", path);
        }
    } catch (...) {
        ::unlink(temp_path.c_str());
        throw;
    }
}

}  // namespace qv20
