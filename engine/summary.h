#pragma once

// The summary lines that close an operation on boards, and the status they lead to.

namespace qv20 {

struct RunCounts {
    int success = 0;
    int failed = 0;
};

// Prints an operation's summary: the success line always, the failure line when failed > 0.
void print_summary(const RunCounts& counts, const char* success_words, const char* failed_words);
// Raises ExitRequest(STATUS_FAILED) when any board failed, so that no failure ends as success.
void require_all_passed(const RunCounts& counts);

}  // namespace qv20
