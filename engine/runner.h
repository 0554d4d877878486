#pragma once

// What every operation that talks to boards shares: the multi-device flag, the board
// enumeration and the device job runner.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exit_request.h"
#include "base/output.h"
#include "engine/constants.h"
#include "engine/station.h"
#include "usblink/xusbcom.h"

namespace qv20 {

// Serve every matching board (true) or only the first one (false, the default).
extern bool mp_mode;
// Flips mp_mode, whatever `flag` holds.
void switch_mp_mode(bool flag);

// The station's choice, where mp_mode turns "the first board" into "every board".
BoardChoice chosen_boards(const Station& station);

// Prints "Device not found" and raises ExitRequest(STATUS_NO_BOARD) when the list holds no board.
void require_devices(const XUsbComList& list);
// The same for a list of `choice`; for a path, the line is "No board at PATH".
void require_chosen(const XUsbComList& list, const BoardChoice& choice);
// Enumerates the station's boards; as require_chosen when none matched. When the first of
// several boards is served, tells the station's on_first_of_many.
std::unique_ptr<XUsbComList> find_devices(const Station& station = {});

using DeviceJob = std::function<int(XUsbCom&)>;

struct RunCounts {
    int success = 0;
    int failed = 0;
};

// One board's job as it ended: its result value (0 a success), or the error that it raised.
struct BoardRun {
    BoardResult result;
    int value = 0;
    std::exception_ptr error;
};

// Runs `job` once per link on at most 8 threads and waits for all. Each job runs with its
// board's scope (line prefix, time bound); a board out of time prints its line and counts as
// failed. Nothing is collected here.
std::vector<BoardRun> serve_boards(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                                   const Station& station = {});
// Tells the station every board's result in list order, then raises the first held error
// again, or counts the results.
RunCounts collect(const std::vector<BoardRun>& runs, const Station& station = {});

// serve_boards, then collect.
RunCounts run_on_devices(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                         const Station& station = {});
// Counts boards like collect, but a board whose job raised does not end the operation: its
// error's text is printed (a USB error names its board) and that board counts as failed. A stop
// asked for meanwhile raises ExitRequest(STATUS_INTERRUPTED) instead. Tells the station nothing.
RunCounts report_errors(const std::vector<BoardRun>& runs);
// serve_boards, then report_errors.
RunCounts run_reporting_errors(const std::vector<XUsbCom*>& devices, const DeviceJob& job,
                               const Station& station = {});

// The text an error leaves in a board's result: the message, "Interrupted" for a stop, or
// "exit status N" for another bare status.
std::string error_text(const std::exception_ptr& error);

// Prints an operation's summary: the success line always, the failure line when failed > 0.
void print_summary(const RunCounts& counts, const char* success_words, const char* failed_words);
// Raises ExitRequest(STATUS_FAILED) when any board failed, so that no failure ends as success.
void require_all_passed(const RunCounts& counts);

}  // namespace qv20
