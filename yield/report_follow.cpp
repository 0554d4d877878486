/*
 * Each look opens the file anew, decides whether it is still the one read before, and then reads
 * on from read_ or starts over. The evidence is the size and tail_, the bytes just before read_,
 * so those two must move together. Plain files go on line by line through read_on, while
 * compressed ones go whole to read_report.
 */
#include "yield/report_follow.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/file_name.h"
#include "yield/line_source.h"

namespace qv20::yield {
namespace {

constexpr std::size_t CHUNK = 256u << 10;

struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool seek_to(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// The bytes [from, from + size) of the file, fewer at its end or on an error.
std::string bytes_at(std::FILE* file, uint64_t from, std::size_t size) {
    std::string bytes(size, '\0');
    // A failed seek gives an empty string, which holds_tail takes as a mismatch with any tail it
    // kept.
    if (!seek_to(file, from)) {
        return {};
    }
    bytes.resize(std::fread(bytes.data(), 1, size, file));
    return bytes;
}

bool starts_compressed(std::FILE* file) {
    return bytes_at(file, 0, 2) == "\x1f\x8b";
}

}  // namespace

ReadCount FollowedReport::look(RunChooser& chooser, const Complaint& complain, LineSet& lines) {
    ReadCount count;
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(system_path(path_), error);
    errno = 0;
    const std::unique_ptr<std::FILE, Closer> file(error ? nullptr : open_file(path_, "rb"));
    if (!file) {
        if (!told_) {
            const std::string why = error ? error.message() : std::strerror(errno);
            complain(report_name(path_) + ": cannot open: " + why);
            ++count.unread_files;
            told_ = true;
        }
        return count;
    }
    told_ = false;
    // A plain file may grow, but a compressed one must keep its exact size. The tail check catches
    // a replacement that is as long as the old file or longer.
    if (size < read_ || (compressed_ && size != read_) || !holds_tail(file.get())) {
        start_again();
    }
    // Tested again at each look until something is read, so a file first seen empty is judged once
    // it has bytes.
    if (read_ == 0) {
        compressed_ = starts_compressed(file.get());
    }
    const HostCheck check{station_, &refused_};
    const HostCheck* host = station_.empty() ? nullptr : &check;
    if (!compressed_) {
        read_on(file.get(), chooser, complain, lines, count, host);
        if (host != nullptr) {
            tell_other_hosts(report_name(path_), count, *host, complain);
        }
    } else if (read_ == 0) {
        count += read_report(path_, chooser, complain, &lines, host);
        // The size was taken before the reading, so bytes appended meanwhile show up as a changed
        // size at the next look.
        read_ = size;
        tail_ = bytes_at(file.get(), size - std::min<uint64_t>(size, TAIL), TAIL);
    }
    return count;
}

bool FollowedReport::holds_tail(std::FILE* file) const {
    return read_ == 0 || bytes_at(file, read_ - tail_.size(), tail_.size()) == tail_;
}

// refused_ stays, so that other hosts' runs already told are not told again when the file is
// reread.
void FollowedReport::start_again() {
    read_ = 0;
    tail_.clear();
    number_ = 0;
    compressed_ = false;
    stuck_ = false;
}

void FollowedReport::keep_tail(std::string_view consumed) {
    if (consumed.size() >= TAIL) {
        tail_.assign(consumed.substr(consumed.size() - TAIL));
        return;
    }
    // With 200 bytes kept and a line of 100, the oldest 44 go and 256 remain.
    tail_ += consumed;
    if (tail_.size() > TAIL) {
        tail_.erase(0, tail_.size() - TAIL);
    }
}

// Reads from read_ to the file's end, line by line; the part of a line after the last line end
// is left for the next look.
void FollowedReport::read_on(std::FILE* file, RunChooser& chooser, const Complaint& complain,
                             LineSet& lines, ReadCount& count, const HostCheck* host) {
    if (stuck_ || !seek_to(file, read_)) {
        return;
    }
    const std::string name = report_name(path_);
    std::string buffer;
    std::vector<char> piece(CHUNK);
    for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), file)) > 0;) {
        // What is left in the buffer holds no line end, so the search starts at the new piece and
        // a long line is not scanned again for each one.
        std::size_t from = buffer.size();
        buffer.append(piece.data(), got);
        std::size_t at = 0;
        for (std::size_t end; (end = buffer.find('\n', from)) != std::string::npos;) {
            ++number_;
            const std::string line = buffer.substr(at, end - at);
            // Moves past whole lines only. After "abc\nde" read_ has gone up by 4, and the next
            // look reads "de" again from its start.
            read_ += end + 1 - at;
            keep_tail(std::string_view(buffer).substr(at, end + 1 - at));
            at = from = end + 1;
            if (!read_line(line, number_, name, chooser, complain, lines, count, host)) {
                stuck_ = true;
                return;
            }
        }
        buffer.erase(0, at);
        // After the erase the buffer holds just the unfinished line, which number_ does not count
        // yet, hence the + 1 in the message. Without stuck_, each look would read and report it
        // again; start_again clears it.
        if (buffer.size() > LineSource::MAX_LINE) {
            complain(name + ":" + std::to_string(number_ + 1) + ": longer than " +
                     std::to_string(LineSource::MAX_LINE >> 20) +
                     " MiB; the rest of the file not read");
            ++count.skipped_lines;
            stuck_ = true;
            return;
        }
    }
}

}  // namespace qv20::yield
