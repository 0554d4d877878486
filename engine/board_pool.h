#pragma once

// The device job runner: one job per board on at most 8 threads, each in its board's scope.

#include <chrono>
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
    // When the board's run began: its time bound counts from here.
    std::chrono::steady_clock::time_point started{};
};

// Runs `job` once per link on at most 8 threads and waits for all; with more links, one line
// says how many wait ("12 boards: 8 at a time, 4 waiting: 1-9, 1-10, 1-11, 1-12"). Each job runs
// with its board's scope (line prefix, time bound over every transfer) and is told to the station
// as it starts; a board out of time prints its line and counts as failed. A board whose turn comes
// after a stop was asked for is not started. `operation` names the results; a board found in
// `earlier` keeps the start of its run there. With `tell_each`, each board's result is told to
// the station's board_finished as it ends. Nothing is collected here.
std::vector<BoardRun> serve_boards(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                                   const Station& station = {}, const std::string& operation = {},
                                   const std::vector<BoardRun>& earlier = {},
                                   bool tell_each = true);

// A chosen board that could not be opened, as its run's end: an error with the refusal's text.
BoardRun refused_run(const RefusedBoard& refused, const std::string& operation);

}  // namespace qv20
