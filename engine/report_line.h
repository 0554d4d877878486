#pragma once

// One line of a test station's results log (JSON Lines, one object per board and run), as the
// command line's --report and the windows' saved results log write it; and the run's time,
// session and host that go into it.

#include <string>
#include <vector>

#include "engine/station.h"

namespace qv20 {

// What a line says beside the board's own result: the operation and the words it took, the
// option words given, the run's session and host, and the label (empty for none).
struct ReportRun {
    std::string operation;
    std::vector<std::string> arguments;
    std::vector<std::string> option_words;
    std::string session;
    std::string host;
    std::string label;
    // Under --watch, the count of plug-ins at the board's port in this session; 0 for none.
    int plug = 0;
    // When the board's run ended (utc_now_iso8601); empty for the moment the line is made.
    std::string time = {};
};

// The line, without its line end, for `result` (null for a line without a board, a
// conversion's) with that outcome (its "result" the word of base/board_line.h) and message; `trace`
// the board's transfers when traced, or null. Bytes that are not UTF-8 (a file name, say) are
// replaced rather than refused.
std::string report_line(const ReportRun& run, const BoardResult* result, BoardOutcome outcome,
                        const std::string& message,
                        const std::vector<std::string>* trace = nullptr);

// "2026-12-18T18:32:59Z": the current time in UTC, to the second.
std::string utc_now_iso8601();
// 32 random hexadecimal digits, new for every call: one run of the tool among many.
std::string new_session_id();
// The machine's name ("station-3"); empty when the system does not tell it.
std::string host_name();

}  // namespace qv20
