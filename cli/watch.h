#pragma once

// --watch: every board served as it is plugged in, until Ctrl+C.

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/station_run.h"

namespace qv20 {

struct WatchPlan {
    // The ports served (-p); empty for every port.
    std::vector<std::string> ports;
    // The tally line at least this often when nothing else said it, off a terminal; 0 for never.
    unsigned heartbeat_min = 0;
    // The first of the actions, as a plug-in still waiting at the stop did not start it: its
    // "not started" report line.
    std::string first_operation;
    std::vector<std::string> first_arguments;
};

// Looks at the bus five times a second and serves each plug-in with `actions` (the command
// line's operations) on one of 8 workers, so at most 8 at a time, in `station`. A board is
// served once per plug-in: one that stays is not served again, nor one that comes back at its
// port while its own run goes on (the writer's return); one pulled out and plugged in again is
// a new plug-in. Each plug-in's end prints "[PATH] pass" or "[PATH] fail: TEXT" and the tally
// "served N: P pass, F fail; R running". Only the ports of the plan are served, when it names
// some; a plug-in still waiting at the stop gets its "[PATH] not started" line and report line.
// Returns at Ctrl+C once every running plug-in has
// ended: raises ExitRequest(STATUS_INTERRUPTED) when one was running, STATUS_FAILED when any
// plug-in did not pass.
void watch_boards(StationRun& station, const std::function<void()>& actions,
                  const WatchPlan& plan = {});

}  // namespace qv20
