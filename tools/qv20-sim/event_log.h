#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv20sim {

// The JSON-lines record of everything the boards saw, plus the violations that make the
// run fail. Kept in memory as well, so that the unit tests can read it back.
class EventLog {
  public:
    // Keeps every record in memory, for reading back.
    EventLog() = default;
    // Streams to `file` (may be null: no --log) and keeps nothing, so a long run does not
    // grow; violations still go to stderr when `echo` is set.
    EventLog(std::FILE* file, bool echo_violations)
        : file_(file), echo_(echo_violations), keep_(false) {}

    void write(const nlohmann::ordered_json& record);
    void violation(int board, const std::string& port, const std::string& text);

    const std::vector<nlohmann::ordered_json>& records() const { return records_; }
    std::size_t violation_count() const { return violations_; }
    // Some record did not reach the file.
    bool write_failed() const { return write_failed_; }

  private:
    std::FILE* file_ = nullptr;
    bool echo_ = false;
    bool keep_ = true;
    bool write_failed_ = false;
    std::size_t violations_ = 0;
    std::vector<nlohmann::ordered_json> records_;
};

}  // namespace qv20sim
