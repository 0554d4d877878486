#pragma once

// The results log of a test station: JSON Lines, one object per board and run, appended.

#include <cstdint>
#include <mutex>
#include <string>

namespace qv20 {

class ReportLog {
  public:
    // Opens `path` for appending, creating it; raises std::system_error naming the file, so
    // that a log that cannot be kept stops the run before any board is touched.
    // `kind` names the file in its errors ("cannot write the trace 'FILE'").
    explicit ReportLog(const std::string& path, std::string kind = "report");
    ~ReportLog();
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    // Appends the line (engine/report_line.h) and a line end in one write, so that stations
    // sharing the file never interleave within a line. Raises std::system_error when the line
    // cannot be written whole.
    void append(const std::string& line);
    // Appends a line of text (without its line end) in the same way.
    void append_line(const std::string& text);
    // Opens the file by its name again and appends there from now on (a rotated log's new
    // file); raises as the constructor does and keeps the old file then.
    void reopen();

  private:
    std::string path_;
    std::string kind_;
    // Held across an append and across the change of file at a reopen.
    std::mutex lock_;
    // The file descriptor, or on Windows the file's handle.
    intptr_t file_;
};

}  // namespace qv20
