#pragma once

#include <string>

#include "base/exit_request.h"

namespace qv20 {

// The one place that turns a libusb error code into the abort signal. The text names the step,
// the board and libusb's own error name, with a plain explanation:
// "bulk read on endpoint 0xEE of board 1-2 failed: LIBUSB_ERROR_TIMEOUT (no answer within N ms)"
// Its failure() is the code's kind (usb_failure).
ExitRequest usb_error(const std::string& step, int code, unsigned timeout_ms = 0);
// LIBUSB_ERROR_TIMEOUT is no_answer, NO_DEVICE left_bus, BUSY busy, ACCESS no_access, PIPE
// stalled; any other code is other.
Failure usb_failure(int code);

}  // namespace qv20
