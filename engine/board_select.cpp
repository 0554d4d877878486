/*
 * Turns the station's choice into a list of opened boards, or ends the operation with a line when
 * there are none. find_devices settles the choice once, mp_mode included, and uses it for the
 * enumeration, the empty check and the notice about several boards, so these agree.
 */
#include "engine/board_select.h"

#include <string>

#include "base/exit_request.h"
#include "engine/board_link.h"
#include "engine/error_text.h"

namespace qv20 {

bool mp_mode = false;

void switch_mp_mode(bool /*flag*/) {
    mp_mode = !mp_mode;
}

BoardChoice chosen_boards(const Station& station) {
    if (mp_mode && station.boards.kind == BoardChoice::Kind::first) {
        return BoardChoice::every_board();
    }
    return station.boards;
}

void require_chosen(const XUsbComList& list, const BoardChoice& choice, out::LinePrinter& lines) {
    // A refused board counts as found, so its own error can be reported instead of "Device not
    // found".
    if (!list.get_dev().empty() || !list.refused().empty()) {
        return;
    }
    if (choice.kind != BoardChoice::Kind::at_path) {
        end_after_line("Device not found", STATUS_NO_BOARD, lines);
    }
    end_after_line("No board at " + choice.path +
                       (choice.device != 0 ? ": the board served there has left" : ""),
                   STATUS_NO_BOARD, lines);
}

std::unique_ptr<XUsbComList> find_devices(const Station& station) {
    const BoardChoice choice = chosen_boards(station);
    // Serving every board, one that cannot be opened is that board's error; otherwise it ends
    // the operation.
    auto list = std::make_unique<XUsbComList>(
        board_wire(), choice, station.errors_per_board && choice.kind == BoardChoice::Kind::all);
    require_chosen(*list, choice, station.printer());
    // The list may hold only refused boards, and front() on an empty vector is undefined.
    if (choice.kind == BoardChoice::Kind::first && list->found() > 1 && !list->get_dev().empty()) {
        station.first_of_many(list->found(), list->get_dev().front()->name());
    }
    return list;
}

}  // namespace qv20
