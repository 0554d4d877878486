#pragma once

// How an operation serves the boards of a test station: which boards, the bound on each
// board's run, and what the front end learns of each board. The default serves the first
// board (or every board with mp_mode) and tells nothing more than the Parts' own lines.

#include <functional>
#include <optional>
#include <string>

#include "engine/info_record.h"
#include "usblink/board_choice.h"
#include "usblink/xusbcom.h"

namespace qv20 {

enum class BoardOutcome { pass, fail, error };

// One board's end of one operation.
struct BoardResult {
    std::string board;  // its path, "1-2"
    BoardOutcome outcome = BoardOutcome::pass;
    // The failure's text: the board's own failure line ("Receive ACK error", "Test Fail") or
    // the error that ended its run.
    std::string message;
    // The result map of an SDH or SPI run, as the board sent it.
    Bytes map;
    // The flash information of a writer load.
    std::optional<DeviceInfo> flash;
};

struct Station {
    BoardChoice boards;
    // Every line that a board's routine prints begins with "[PATH] ".
    bool label_lines = false;
    // Bound on each board's run in seconds; 0 for none.
    unsigned timeout_s = 0;
    // Told when the first of several boards is served: how many the bus holds, and which one.
    std::function<void(std::size_t found, const std::string& served)> on_first_of_many;
    // Each board's result, on the operation's thread in list order, once every board has
    // ended and before the summary lines.
    std::function<void(const BoardResult&)> on_result;
};

}  // namespace qv20
