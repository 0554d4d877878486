#pragma once

// Every transfer of every link, told to an observer as it ends, for a person diagnosing a
// board that misbehaves:
// "+12.345 ms 1-2 OUT control request 0xA0 value 0x0012 index 0x0008 length 8: ok"
// "+13.102 ms 1-2 IN bulk endpoint 0x81 length 4: LIBUSB_ERROR_TIMEOUT"

#include <functional>
#include <string>

namespace qv20 {

// Called on the thread of the link that made the transfer, with the board's path and the line
// (no line end). The milliseconds count from the call that installed the observer.
using TransferObserver = std::function<void(const std::string& board, const std::string& line)>;

// For every link of the process; an empty function stops the tracing.
void set_transfer_observer(TransferObserver observer);

}  // namespace qv20
