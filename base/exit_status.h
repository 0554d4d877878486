#pragma once

// How a program's main turns the end of an operation into the process's exit status.

#include <functional>

#include "base/exit_request.h"

namespace qv20 {

// Runs `action` and answers its status: 0 when it returns; an ExitRequest's own status, with
// its message and a line end on standard error when it carries one (status 1), where a bare
// ExitRequest(STATUS_OK) answers `orderly_stop`; 1 for any other error, its text on standard error.
int exit_status_of(const std::function<void()>& action, int orderly_stop = STATUS_OK);

// A program's whole main: answers `run`'s status, or 1 with the error's text on standard error
// when anything escapes it, setting up the parser included, so that nothing ends as an abort;
// between start_program() and finish_program() (base/program.h).
int guarded_main(const std::function<int()>& run);

}  // namespace qv20
