#pragma once

// What a front end learns of each board an operation serves, as data: the one way both the
// command line and the windows hear of a board's start and of its outcome. An operation takes
// a Station that says which boards to serve and how, and tells it each board's story; the
// default Station serves the first board (or every board with mp_mode) and listens to nothing.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/board_choice.h"
#include "base/board_line.h"
#include "base/colour.h"
#include "base/failure.h"
#include "base/output.h"
#include "engine/info_record.h"

namespace qv20 {

// Named numbers in the order they were kept ("speed" 200, "pj_dsl" 1).
using NamedValues = std::vector<std::pair<std::string, uint64_t>>;

// One board's end of one operation.
struct BoardResult {
    std::string board;      // its path, "1-2"
    std::string operation;  // "attach", "DDR", "SDH", "SPI" or "USBD"
    BoardOutcome outcome = BoardOutcome::pass;
    // The board ran its test to the end and gave its verdict ("Test Pass" or "Test Fail"); a
    // failed board without one ended on a protocol failure or an error.
    bool verdict = false;
    // The failure's text: the board's own failure line ("Receive ACK error", "Test Fail",
    // "Ack error 5") or the error that ended its run.
    std::string message;
    // Why it did not pass, as data: what a front end chooses its hint by. none for a pass.
    Failure failure = Failure::none;
    // The result map of an SDH or SPI run, as the board sent it.
    std::vector<uint8_t> map;
    // The flash information of a writer load.
    std::optional<DeviceInfo> flash;
    // The USB serial number string of the board's descriptor, where it has one.
    std::optional<std::string> serial;
    // Its device number on the bus when it was served (a writer's: the number it came back
    // with); 0 for a board that could not be opened.
    int device = 0;
    // The values sent to the board, as numbers: "speed", "pj_dsl", "pj_dsh" (SDH), "speed"
    // (SPI), "length" (DDR).
    NamedValues settings;
    // What the option code set for this operation: "bus_width" 4 or 8 (SDH), "ddr_speed" in
    // Mbit/s (DDR, USBD).
    NamedValues option_values;
};

class Station {
  public:
    virtual ~Station() = default;

    BoardChoice boards;
    // Every line that a board's routine prints begins with "[PATH] ".
    bool label_lines = false;
    // Where the operation's own lines go (the firmware line, the summary, "No board at
    // 1-2"): a --watch plug-in gives its board's printer, so that they carry its label. None:
    // standard output, as written.
    out::LinePrinter* lines = nullptr;
    out::LinePrinter& printer() const { return lines != nullptr ? *lines : out::unlabelled(); }
    // Each board's meter as whole lines at a coarse step, on a terminal too.
    bool progress_lines = false;
    // Bound on each board's whole run in seconds, from that board's start; 0 for none.
    unsigned timeout_s = 0;
    // A board that cannot be served (it cannot be opened or configured, or its run raised an
    // error) gets that error as its result and the others are served to their end; the error
    // lines follow the summary lines. Off: the first such error ends the operation.
    bool errors_per_board = false;

    // The first of several boards is served: how many the bus holds, and which one.
    virtual void first_of_many(std::size_t /*found*/, const std::string& /*served*/) const {}
    // A board's job starts; on that board's device thread.
    virtual void board_started(const std::string& /*board*/) const {}
    // A board's progress word (0..100) as its meter shows it; on that board's device thread.
    virtual void board_progress(const std::string& /*board*/, unsigned /*percent*/) const {}
    // A board's run has ended (or its turn came after a stop): its result at once, on that
    // board's device thread, one board at a time. Not told for a writer load, whose result is
    // whole only once every writer came back; board_ended tells every result again.
    virtual void board_finished(const BoardResult& /*result*/) const {}
    // Each board's result, on the operation's thread in list order, once every board has
    // ended and before the summary lines.
    virtual void board_ended(const BoardResult& /*result*/) const {}
};

// The text an error leaves in a board's result: the message, "Interrupted" for a stop, the line
// said before a bare status ("No board at 1-2"), or
// "exit status N" for another bare status.
std::string error_text(const std::exception_ptr& error);
// Why an error ended a board's run: the kind it carries (a USB error's, interrupted for a
// stop), else other.
Failure error_failure(const std::exception_ptr& error);

}  // namespace qv20
