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

// A new file beside `path` that no other writer can have opened.
int create_temp(const std::string& path, std::string& temp_path) {
    std::random_device seed;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_path = path + ".tmp" + std::to_string(seed());
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            raise_file_error(errno, "cannot create", temp_path);
        }
    }
    raise_file_error(EEXIST, "cannot create", temp_path);
}

void write_all(int fd, const char* data, std::size_t size, const std::string& temp_path) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            raise_file_error(errno, "cannot write", temp_path);
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    // A full disk may only show when the data goes to the device.
    if (::fsync(fd) != 0) {
        raise_file_error(errno, "cannot write", temp_path);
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
    std::string temp_path;
    Fd temp{create_temp(path, temp_path)};
    try {
        write_all(temp.fd, static_cast<const char*>(data), size, temp_path);
        const int fd = temp.fd;
        temp.fd = -1;
        if (::close(fd) != 0) {
            raise_file_error(errno, "cannot write", temp_path);
        }
        if (std::rename(temp_path.c_str(), path.c_str()) != 0) {
            raise_file_error(errno, "cannot replace", path);
        }
    } catch (...) {
        ::unlink(temp_path.c_str());
        throw;
    }
}

}  // namespace qv20
