#include "yield/line_source.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_io.h"
#include "base/file_name.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define QV20_DUP _dup
#define QV20_FILENO _fileno
#else
#include <unistd.h>
#define QV20_DUP dup
#define QV20_FILENO fileno
#endif

namespace qv20::yield {
namespace {

constexpr unsigned CHUNK = 256u << 10;

gzFile as_gz(void* file) {
    return static_cast<gzFile>(file);
}

// zlib's own words, or the system's for an error of the file itself.
std::string gz_error(gzFile file) {
    int code = Z_OK;
    const char* text = gzerror(file, &code);
    if (code == Z_ERRNO) {
        return std::strerror(errno);
    }
    return text != nullptr && *text != '\0' ? text : "read error";
}

}  // namespace

std::unique_ptr<LineSource> LineSource::open(const std::string& path, std::string& error,
                                             uint64_t bound) {
    int fd = -1;
    if (path == STANDARD_INPUT) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        fd = QV20_DUP(0);
    } else {
        std::FILE* file = open_file(path, "rb");
        if (file == nullptr) {
            error = std::strerror(errno);
            return nullptr;
        }
        fd = QV20_DUP(QV20_FILENO(file));
        std::fclose(file);
    }
    gzFile gz = fd < 0 ? nullptr : gzdopen(fd, "rb");
    if (gz == nullptr) {
        error = std::strerror(errno != 0 ? errno : ENOMEM);
        return nullptr;
    }
    gzbuffer(gz, CHUNK);
    return std::unique_ptr<LineSource>(new LineSource(gz, bound));
}

LineSource::~LineSource() {
    gzclose(as_gz(file_));
}

// Reads the next piece onto the buffer's unread rest; false at the end or on an error.
bool LineSource::fill() {
    if (end_) {
        return false;
    }
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + CHUNK);
    const int got = gzread(as_gz(file_), buffer_.data() + kept, CHUNK);
    buffer_.resize(kept + (got > 0 ? static_cast<std::size_t>(got) : 0));
    read_ += got > 0 ? static_cast<uint64_t>(got) : 0;
    if (read_ > bound_) {
        // What gzip gives counts: a small file of many members can give without end.
        error_ = "longer than " + size_text(bound_) + ", more than " + input::RESULTS_LOG.what +
                 " can be";
        end_ = true;
        buffer_.resize(kept);
        return false;
    }
    if (got < 0 || (got == 0 && !gzeof(as_gz(file_)))) {
        error_ = gz_error(as_gz(file_));
        end_ = true;
        return false;
    }
    if (got == 0) {
        // A compressed file cut short reads to its end, then says so.
        int code = Z_OK;
        gzerror(as_gz(file_), &code);
        if (code == Z_BUF_ERROR) {
            error_ = "the gzip data ends early; the lines before the cut were read";
            cut_ = true;
        } else if (code != Z_OK) {
            error_ = gz_error(as_gz(file_));
        }
        end_ = true;
        return false;
    }
    return true;
}

LineSource::Next LineSource::next(std::string& line) {
    bool too_long = false;
    for (std::size_t from = at_;;) {
        const std::size_t end = buffer_.find('\n', from);
        if (end != std::string::npos) {
            if (!too_long) {
                line.assign(buffer_, at_, end - at_);
            }
            at_ = end + 1;
            return too_long ? Next::TOO_LONG : Next::LINE;
        }
        if (buffer_.size() - at_ > MAX_LINE) {
            // Longer than any real line: a file without line ends (/dev/zero) would be read on
            // for ever, so the reading ends here.
            at_ = buffer_.size();
            return Next::TOO_LONG;
        }
        from = buffer_.size() - at_;
        if (!fill()) {
            break;
        }
        from = at_ + from;
    }
    if (!error_.empty()) {
        return Next::FAILED;
    }
    if (too_long) {
        return Next::TOO_LONG;
    }
    if (at_ < buffer_.size()) {
        line.assign(buffer_, at_, std::string::npos);
        at_ = buffer_.size();
        return Next::LINE;
    }
    return Next::END;
}

std::string report_name(const std::string& path) {
    return path == LineSource::STANDARD_INPUT ? "(standard input)" : path;
}

}  // namespace qv20::yield
