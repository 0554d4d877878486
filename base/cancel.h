#pragma once

// A request to stop the running operation: Ctrl+C on the command line, Stop in a window. The
// board link looks at it before every transfer, so a run stops at its next transfer and
// unwinds like any other error, releasing every claimed interface on the way.

namespace qv20 {

// Safe to call from a signal handler: it only sets a lock-free flag.
void request_cancel() noexcept;
// Called before a new operation starts.
void clear_cancel() noexcept;
bool cancel_requested() noexcept;
// Raises ExitRequest(STATUS_INTERRUPTED) once a stop has been asked for.
void throw_if_cancelled();

}  // namespace qv20
