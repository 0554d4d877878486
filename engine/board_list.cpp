// The boards on the bus, for a test station to pick from.

#include <algorithm>

#include "base/exit_request.h"
#include "base/output.h"
#include "engine/board_link.h"
#include "engine/operations.h"
#include "usblink/board_choice.h"

namespace qv20 {

// An empty bus gives an empty list here, whereas do_list treats it as an error.
std::vector<std::string> board_paths() {
    std::vector<std::string> paths;
    for (const auto& board : list_boards(board_wire())) {
        paths.push_back(board.path);
    }
    return paths;
}

void do_list() {
    const std::vector<BoardListing> boards = list_boards(board_wire());
    if (boards.empty()) {
        out::print("Device not found");
        throw ExitRequest(STATUS_NO_BOARD);
    }
    // The longest path sets the column, so the widths need a pass of their own before printing.
    std::size_t width = 0;
    for (const auto& board : boards) {
        width = std::max(width, board.path.size());
    }
    for (const auto& board : boards) {
        // With paths "1-2" and "1-4.3", the shorter gets 5 - 3 + 1 = 3 spaces and the longer gets
        // 1, which lines up the bus column.
        out::print(board.path + std::string(width - board.path.size() + 1, ' ') + " bus " +
                   std::to_string(board.bus) + " device " + std::to_string(board.device) + "  " +
                   board.speed);
    }
}

}  // namespace qv20
