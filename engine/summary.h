#pragma once

// The summary lines that close an operation on boards, and the status they lead to.

#include <string>
#include <vector>

#include "base/output.h"

namespace qv20 {

struct RunCounts {
    int success = 0;
    int failed = 0;
    // The text of each board whose run ended in an error, in list order, for a station that
    // serves the other boards on (errors_per_board); printed after the summary lines.
    std::vector<std::string> errors;
};

// Prints an operation's summary to `lines`: the success line always, the failure line when
// failed > 0.
void print_summary(const RunCounts& counts, const char* success_words, const char* failed_words,
                   out::LinePrinter& lines);
// Raises ExitRequest(STATUS_FAILED) when any board failed, so that no failure ends as success;
// the error lines go to standard error first, one per board.
void require_all_passed(const RunCounts& counts);

}  // namespace qv20
