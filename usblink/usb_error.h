#pragma once

#include <string>

#include "base/exit_request.h"

namespace qv20 {

// The one place that turns a libusb error code into the abort signal. The text names the step,
// the board and libusb's own error name, with a plain explanation:
// "bulk read on endpoint 0xEE of board 1-2 failed: LIBUSB_ERROR_TIMEOUT (no answer within N ms)"
ExitRequest usb_error(const std::string& step, int code, unsigned timeout_ms = 0);

}  // namespace qv20
