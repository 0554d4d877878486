#pragma once

// The two ways an operation takes its boards' ends: told to the station with the first error
// raised again, or with each error printed and counted as a failed board.

#include <vector>

#include "engine/board_pool.h"
#include "engine/summary.h"

namespace qv20 {

// Tells the station every board's result in list order, then raises the first held error
// again, or counts the results.
RunCounts collect(const std::vector<BoardRun>& runs, const Station& station = {});

// serve_boards, then collect.
RunCounts run_on_devices(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                         const Station& station = {}, const std::string& operation = {});

// Counts boards like collect, but a board whose job raised does not end the operation: its
// error's text is printed (a USB error names its board) and that board counts as failed. A stop
// asked for meanwhile raises ExitRequest(STATUS_INTERRUPTED) instead. Tells the station nothing.
RunCounts report_errors(const std::vector<BoardRun>& runs);

}  // namespace qv20
