#pragma once

#include "cli/command_line.h"

namespace qv20 {

// Checks the option word, attaches when asked, then carries out at most one of convert,
// write or version. Returns normally for an orderly end. Prints the command line's own
// refusals ("Unknown option: ...", a missing CONFIG, a -w of one word) and raises
// ExitRequest(STATUS_USAGE) for them. Raises ExitRequest("Unknown storage media ...") for a media
// word without a form, and ExitRequest with a message when a form is given fewer words than it
// takes (its media line is printed first, no board is touched). The operations' own ExitRequest and
// errors pass through.
void run_command_line(const CommandLine& line);

}  // namespace qv20
