/*
 * Turns an operation's board counts into its closing lines and exit status; print_summary must run
 * first, since require_all_passed throws on a failure.
 */
#include "engine/summary.h"

#include <string>

#include "base/exit_request.h"
#include "base/output.h"

namespace qv20 {

void print_summary(const RunCounts& counts, const char* success_words, const char* failed_words,
                   out::LinePrinter& lines) {
    lines.print(std::string(success_words) + " " + std::to_string(counts.success) + " device(s)");
    if (counts.failed > 0) {
        lines.print(std::string(failed_words) + " " + std::to_string(counts.failed) + " device(s)");
    }
}

void require_all_passed(const RunCounts& counts) {
    if (counts.failed > 0) {
        // Reached only with failed above 0: an error text held beside a zero count is not printed.
        for (const std::string& error : counts.errors) {
            out::write_err(error + "\n");
        }
        throw ExitRequest(STATUS_FAILED);
    }
}

}  // namespace qv20
