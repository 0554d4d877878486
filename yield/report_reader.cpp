#include "yield/report_reader.h"

#include <algorithm>
#include <cerrno>

#include "base/file_io.h"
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

ReadCount read_report(const std::string& path, RunChooser& chooser, const Complaint& complain) {
    ReadCount count;
    LineSplitter lines(path, chooser, complain, count);
    try {
        read_file_pieces(path, input::RESULTS_LOG, [&](const char* data, std::size_t size) {
            if (!lines.take(data, size)) {
                throw LineTooLong{};
            }
        });
        lines.finish();
    } catch (const LineTooLong&) {
    } catch (const FileError& error) {
        // A directory opens and fails at the first read; it must not pass for an empty report.
        const std::string reason =
            error.code().value() == EISDIR ? "is a directory" : error.reason();
        complain(path + ": " + error.step() + ": " + reason);
        ++count.unread_files;
    }
    return count;
}

}  // namespace qv20::yield
