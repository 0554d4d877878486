#pragma once

// A request to stop the running operation: Ctrl+C on the command line, Stop in a window. The
// board link looks at it before every transfer, so a run stops at its next transfer and
// unwinds like any other error, releasing every claimed interface on the way.

#include <chrono>

namespace qv20 {

// Safe to call from a signal handler: it only sets a lock-free flag.
void request_cancel() noexcept;
// Called before a new operation starts.
void clear_cancel() noexcept;
bool cancel_requested() noexcept;
// Raises ExitRequest(STATUS_INTERRUPTED) once a stop has been asked for.
void throw_if_cancelled();
// Waits `duration`, or less when a stop is asked for meanwhile; false when the wait was cut
// short, so that a fixed wait of the engine never holds a stop back.
bool wait_unless_cancelled(std::chrono::milliseconds duration);

}  // namespace qv20
