#pragma once

// --watch: every board served as it is plugged in, until Ctrl+C.

#include <functional>

#include "cli/command_line.h"
#include "cli/station_run.h"

namespace qv20 {

// Looks at the bus five times a second and serves each plug-in with `actions` (the command
// line's operations, given the plug-in to perform them for) on one of 8 workers, so at most 8 at
// a time. A board is served once per plug-in: one that stays is not served again, nor one that
// comes back at its port while its own run goes on (the writer's return); one pulled out and
// plugged in again is a new plug-in. Each plug-in's end prints its board line ("[PATH] pass",
// "[PATH] fail: TEXT", "[PATH] error: TEXT"; "[PATH] not started" for one still waiting at the
// stop) and the tally "served N: P pass, F fail; R running". Returns at Ctrl+C once every
// running plug-in has ended: raises ExitRequest(STATUS_INTERRUPTED) when one was running,
// STATUS_FAILED when any plug-in did not pass.
void watch_boards(const std::function<void(PlugIn&)>& actions);

}  // namespace qv20
