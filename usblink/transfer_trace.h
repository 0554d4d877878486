#pragma once

// Every transfer of every link, told to an observer as it ends, for a person diagnosing a
// board that misbehaves, one line each, with the numbers the transfer carried in hexadecimal:
// "+12.345 ms 1-2 OUT control request 0xRR value 0xVVVV index 0xIIII length 0: ok"
// "+13.102 ms 1-2 IN bulk endpoint 0xEE length 4: LIBUSB_ERROR_TIMEOUT"
// A bulk transfer's line ends with its data, the first 32 bytes in hexadecimal and "..." when
// there were more: what an OUT sent, what an IN received ("...: ok, 4 bytes: aa 55 aa 55").
// The lines come in the order of their times, whichever link made them.

#include <functional>
#include <string>

namespace qv20 {

// Called on the thread of the link that made the transfer, with the board's path and the line
// (no line end). The milliseconds count from the call that installed the observer.
using TransferObserver = std::function<void(const std::string& board, const std::string& line)>;

// For every link of the process; an empty function stops the tracing.
void set_transfer_observer(TransferObserver observer);

}  // namespace qv20
