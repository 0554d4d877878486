#pragma once

// What the bus holds, without opening anything; which boards an enumeration takes and the
// boards it lists are plain data (base/board_choice.h).

#include <string>
#include <vector>

#include "base/board_choice.h"
#include "usblink/link_wire.h"

namespace qv20 {

// The boards that `wire` names, in the USB library's order; no board is opened. Raises
// ExitRequest when the USB library cannot start.
std::vector<BoardListing> list_boards(const LinkWire& wire);

}  // namespace qv20
