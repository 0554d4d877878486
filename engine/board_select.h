#pragma once

// Which boards an operation serves: the multi-device flag, the station's choice and the
// enumeration that opens the chosen boards.

#include <memory>

#include "engine/station.h"
#include "usblink/xusbcom.h"

namespace qv20 {

// Serve every matching board (true) or only the first one (false, the default).
extern bool mp_mode;
// Flips mp_mode, whatever `flag` holds.
void switch_mp_mode(bool flag);

// The station's choice, where mp_mode turns "the first board" into "every board".
BoardChoice chosen_boards(const Station& station);

// Prints "Device not found" and raises ExitRequest(STATUS_NO_BOARD) when the list holds no
// board, opened or refused; for a choice of one path, the line is "No board at PATH". The line
// goes to `lines`.
void require_chosen(const XUsbComList& list, const BoardChoice& choice, out::LinePrinter& lines);
// Enumerates the station's boards; as require_chosen when none matched. When the first of
// several boards is served, tells the station. With errors_per_board, a board of "every board"
// that cannot be opened is kept among the list's refused boards.
std::unique_ptr<XUsbComList> find_devices(const Station& station = {});

}  // namespace qv20
