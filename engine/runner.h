#pragma once

// What every operation that talks to boards shares: the multi-device flag, the board
// enumeration and the device job runner.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/exit_request.h"
#include "base/output.h"
#include "engine/constants.h"
#include "usblink/xusbcom.h"

namespace qv20 {

// Serve every matching board (true) or only the first one (false, the default).
extern bool mp_mode;
// Flips mp_mode, whatever `flag` holds.
void switch_mp_mode(bool flag);

// Prints "Device not found" and raises ExitRequest(STATUS_NO_BOARD) when the list holds no board.
void require_devices(const XUsbComList& list);
// Enumerates the boards; as require_devices when none matched.
std::unique_ptr<XUsbComList> find_devices();

using DeviceJob = std::function<int(XUsbCom&)>;

struct RunCounts {
    int success = 0;
    int failed = 0;
};

// Runs `job` once per link on at most 8 threads, waits for all, then counts results (0 is a
// success). An error raised by a job is raised again here after every job has ended.
RunCounts run_on_devices(const std::vector<XUsbCom*>& devices, const DeviceJob& job);
// Fans out and waits like run_on_devices, but a job that raised does not end the operation: its
// error's text is printed (a USB error names its board) and that board counts as failed. A stop
// asked for meanwhile raises ExitRequest(STATUS_INTERRUPTED) instead.
RunCounts run_reporting_errors(const std::vector<XUsbCom*>& devices, const DeviceJob& job);

// Prints an operation's summary: the success line always, the failure line when failed > 0.
void print_summary(const RunCounts& counts, const char* success_words, const char* failed_words);
// Raises ExitRequest(STATUS_FAILED) when any board failed, so that no failure ends as success.
void require_all_passed(const RunCounts& counts);

}  // namespace qv20
