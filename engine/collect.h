#pragma once

// The two ways an operation takes its boards' ends: told to the station, with the first error
// raised again or (errors_per_board) each error kept for after the summary; or with each
// error printed at once and counted as a failed board.

#include <string>
#include <vector>

#include "engine/board_pool.h"
#include "engine/summary.h"

namespace qv20 {

// Tells the station every board's result in list order. A stop asked for meanwhile then raises
// ExitRequest(STATUS_INTERRUPTED). Otherwise the first held error is raised again, or, for a
// station with errors_per_board, each error counts its board as failed and its text goes into
// the counts' error lines.
RunCounts collect(const std::vector<BoardRun>& runs, const Station& station = {});

// serve_boards, then collect.
RunCounts run_on_devices(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                         const Station& station = {}, const std::string& operation = {});
// The same over a list, whose refused boards take their places among the results.
RunCounts run_on_devices(const XUsbComList& list, const DeviceJob& job, const Station& station,
                         const std::string& operation);

// The runs with the list's refused boards put in their places.
std::vector<BoardRun> with_refused(std::vector<BoardRun> runs, const XUsbComList& list,
                                   const std::string& operation);

}  // namespace qv20
