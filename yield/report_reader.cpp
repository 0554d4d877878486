#include "yield/report_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/file_name.h"
#include "yield/report_line.h"

namespace qv20::yield {

ReadCount read_report(const std::string& path, RunChooser& chooser, const Complaint& complain) {
    ReadCount count;
    // A directory opens as a stream that reads as empty; it would pass for an empty report.
    std::error_code ignored;
    if (std::filesystem::is_directory(path_from_utf8(path), ignored)) {
        complain(path + ": cannot read: is a directory");
        ++count.unread_files;
        return count;
    }
    std::ifstream file(path_from_utf8(path), std::ios::binary);
    if (!file) {
        complain(path + ": cannot open: " + std::strerror(errno));
        ++count.unread_files;
        return count;
    }
    std::string line;
    for (long number = 1; std::getline(file, line); ++number) {
        LineReading reading = read_report_line(line);
        if (reading.kind == LineReading::Kind::RUN) {
            chooser.offer(std::move(reading.run));
        } else if (reading.kind == LineReading::Kind::BROKEN) {
            complain(path + ":" + std::to_string(number) + ": " + reading.problem);
            ++count.skipped_lines;
        }
    }
    if (file.bad()) {
        complain(path + ": cannot read: " + std::strerror(errno));
        ++count.unread_files;
    }
    return count;
}

}  // namespace qv20::yield
