#include "yield/report_reader.h"

#include <filesystem>

#include "base/file_name.h"
#include "base/text_encoding.h"
#include "yield/line_source.h"
#include "yield/report_line.h"

namespace qv20::yield {

ReadCount& ReadCount::operator+=(const ReadCount& other) {
    skipped_lines += other.skipped_lines;
    not_json_lines += other.not_json_lines;
    repeated_lines += other.repeated_lines;
    new_runs += other.new_runs;
    other_host_lines += other.other_host_lines;
    unread_files += other.unread_files;
    return *this;
}

bool read_line(const std::string& line, long number, const std::string& name, RunChooser& chooser,
               const Complaint& complain, LineSet& lines, ReadCount& count, const HostCheck* host) {
    // A log saved again by Windows PowerShell 5.1's ">" is UTF-16: every line of it would be
    // told as not JSON.
    const std::string encoding = number == 1 ? unreadable_encoding(line) : "";
    if (encoding == "UTF-16 text" || encoding == "UTF-32 text") {
        complain(name + ": cannot read: " + encoding +
                 ", not the UTF-8 of a results log; save it as UTF-8");
        ++count.unread_files;
        return false;
    }
    LineReading reading = read_report_line(line);
    // Before the set: a line that another station's copy holds as its own still counts there.
    if (host != nullptr && reading.kind == LineReading::Kind::RUN &&
        reading.run.host != host->station) {
        if (host->refused == nullptr || host->refused->insert(line)) {
            ++count.other_host_lines;
        }
        return true;
    }
    // Only runs are kept in the set: a broken line is told every time, so that a stream of
    // distinct broken lines (seq 1 100000000) costs no memory.
    if (reading.kind == LineReading::Kind::RUN && !lines.insert(line)) {
        ++count.repeated_lines;
        return true;
    }
    if (reading.kind == LineReading::Kind::RUN) {
        chooser.offer(reading.run);
        ++count.new_runs;
    } else if (reading.kind == LineReading::Kind::BROKEN) {
        complain(name + ":" + std::to_string(number) + ": " + reading.problem);
        ++count.skipped_lines;
        count.not_json_lines += reading.not_json ? 1 : 0;
    }
    return true;
}

void tell_other_hosts(const std::string& name, const ReadCount& count, const HostCheck& host,
                      const Complaint& complain) {
    if (count.other_host_lines == 0) {
        return;
    }
    const long lines = count.other_host_lines;
    complain(name + ": " + std::to_string(lines) + (lines == 1 ? " line names" : " lines name") +
             " another host than " + host.station + " (or no host); not counted");
}

ReadCount read_report(const std::string& path, RunChooser& chooser, const Complaint& complain,
                      LineSet* seen, const HostCheck* host) {
    ReadCount count;
    const std::string name = report_name(path);
    // A directory opens as a stream that reads as empty; it would pass for an empty report.
    std::error_code ignored;
    if (path != LineSource::STANDARD_INPUT &&
        std::filesystem::is_directory(system_path(path), ignored)) {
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
            complain(name + (source->cut() ? ": " : ": cannot read: ") + source->error());
            ++count.unread_files;
            break;
        }
        if (next == LineSource::Next::TOO_LONG) {
            // A file without line ends (/dev/zero) would be read on for ever.
            complain(name + ":" + std::to_string(number) + ": longer than " +
                     std::to_string(LineSource::MAX_LINE >> 20) +
                     " MiB; the rest of the file not read");
            ++count.skipped_lines;
            break;
        }
        if (!read_line(line, number, name, chooser, complain, lines, count, host)) {
            break;
        }
    }
    if (host != nullptr) {
        tell_other_hosts(name, count, *host, complain);
    }
    return count;
}

}  // namespace qv20::yield
