#pragma once

// The lines of a results log as it lies: a plain file, a file compressed with gzip (as
// logrotate leaves the older logs), or standard input for the name "-". zlib reads a file that
// is not compressed as it is.

#include <cstdint>
#include <memory>
#include <string>

#include "base/input_kinds.h"

namespace qv20::yield {

class LineSource {
  public:
    enum class Next {
        LINE,      // `line` holds the next line, without its end
        TOO_LONG,  // a line longer than MAX_LINE: nothing more is read
        END,
        FAILED,  // a read error; error() says which
    };
    // A line with a trace of every USB transfer is long; one without any end is not a line.
    static constexpr std::size_t MAX_LINE = 16u << 20;
    static constexpr const char* STANDARD_INPUT = "-";

    // Nothing, with `error` set, when the file cannot be opened. More than `bound` bytes as
    // read, after gzip (a few compressed bytes can make many), end the reading as FAILED:
    // "longer than 64 GiB, more than a results log can be".
    static std::unique_ptr<LineSource> open(const std::string& path, std::string& error,
                                            uint64_t bound = input::RESULTS_LOG.max_size);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    Next next(std::string& line);
    const std::string& error() const { return error_; }
    // The error is a compressed file's end cut off; error() says so whole.
    bool cut() const { return cut_; }

  private:
    LineSource(void* file, uint64_t bound) : file_(file), bound_(bound) {}
    bool fill();

    void* file_;  // zlib's gzFile
    uint64_t bound_;
    uint64_t read_ = 0;  // bytes as gzip gives them
    std::string buffer_;
    std::size_t at_ = 0;
    bool end_ = false;
    std::string error_;
    bool cut_ = false;
};

// How a report is named in messages: "(standard input)" for "-", else the name as given.
std::string report_name(const std::string& path);

}  // namespace qv20::yield
