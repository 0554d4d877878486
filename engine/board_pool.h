#pragma once

// The device job runner: one job per board on at most 8 threads, each in its board's scope.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/station.h"
#include "usblink/xusbcom.h"

namespace qv20 {

using DeviceJob = std::function<int(XUsbCom&)>;

// One board's job as it ended: its result value (0 a success), or the error that it raised.
struct BoardRun {
    BoardResult result;
    int value = 0;
    std::exception_ptr error;
};

// Runs `job` once per link on at most 8 threads and waits for all. Each job runs with its
// board's scope (line prefix, time bound) and is told to the station as it starts; a board out
// of time prints its line and counts as failed. `operation` names the results. Nothing is
// collected here.
std::vector<BoardRun> serve_boards(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                                   const Station& station = {}, const std::string& operation = {});

}  // namespace qv20
