#include "yield/report_reader.h"

#include <filesystem>

#include "yield/line_source.h"
#include "yield/report_line.h"

namespace qv20::yield {
namespace {

// The lines of a file as its pieces come in; a line longer than any real one ends the reading,
// so that a file without line ends (/dev/zero) is not read on for ever.
class LineSplitter {
  public:
    LineSplitter(const std::string& path, RunChooser& chooser, const Complaint& complain,
                 ReadCount& count)
        : path_(path), chooser_(chooser), complain_(complain), count_(count) {}

    // False once a line grew too long.
    bool take(const char* data, std::size_t size) {
        const char* end = data + size;
        for (const char* start = data; start < end;) {
            const char* line_end = std::find(start, end, '\n');
            line_.append(start, line_end);
            if (line_.size() > input::RESULTS_LOG_LINE) {
                complain_(path_ + ":" + std::to_string(number_) + ": longer than " +
                          size_text(input::RESULTS_LOG_LINE) + "; the rest of the file not read");
                ++count_.skipped_lines;
                return false;
            }
            if (line_end == end) {
                break;
            }
            finish_line();
            start = line_end + 1;
        }
        return true;
    }

    // The last line, when it has no line end.
    void finish() {
        if (!line_.empty()) {
            finish_line();
        }
    }

  private:
    void finish_line() {
        LineReading reading = read_report_line(line_);
        if (reading.kind == LineReading::Kind::RUN) {
            chooser_.offer(std::move(reading.run));
        } else if (reading.kind == LineReading::Kind::BROKEN) {
            complain_(path_ + ":" + std::to_string(number_) + ": " + reading.problem);
            ++count_.skipped_lines;
        }
        line_.clear();
        ++number_;
    }

    const std::string& path_;
    RunChooser& chooser_;
    const Complaint& complain_;
    ReadCount& count_;
    std::string line_;
    long number_ = 1;
};

struct LineTooLong {};

}  // namespace

ReadCount read_report(const std::string& path, RunChooser& chooser, const Complaint& complain,
                      LineSet* seen) {
    ReadCount count;
    const std::string name = report_name(path);
    // A directory opens as a stream that reads as empty; it would pass for an empty report.
    std::error_code ignored;
    if (path != LineSource::STANDARD_INPUT && std::filesystem::is_directory(path, ignored)) {
        complain(name + ": cannot read: is a directory");
        ++count.unread_files;
        return count;
    }
    std::string error;
    const auto source = LineSource::open(path, error);
    if (!source) {
        complain(name + ": cannot open: " + error);
        ++count.unread_files;
        return count;
    }
    LineSet own;
    LineSet& lines = seen != nullptr ? *seen : own;
    std::string line;
    long number = 0;
    for (LineSource::Next next; (next = source->next(line)) != LineSource::Next::END;) {
        ++number;
        if (next == LineSource::Next::FAILED) {
            complain(name + ": cannot read: " + source->error());
            ++count.unread_files;
            break;
        }
        if (next == LineSource::Next::TOO_LONG) {
            complain(name + ":" + std::to_string(number) + ": longer than " +
                     std::to_string(LineSource::MAX_LINE >> 20) + " MiB");
            ++count.skipped_lines;
            continue;
        }
        LineReading reading = read_report_line(line);
        if (reading.kind != LineReading::Kind::OTHER && !lines.insert(line)) {
            ++count.repeated_lines;
            continue;
        }
        if (reading.kind == LineReading::Kind::RUN) {
            chooser.offer(std::move(reading.run));
        } else if (reading.kind == LineReading::Kind::BROKEN) {
            complain(name + ":" + std::to_string(number) + ": " + reading.problem);
            ++count.skipped_lines;
        }
    }
    return count;
}

}  // namespace qv20::yield
