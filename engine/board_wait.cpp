// Waiting for a board to be plugged in.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/cancel.h"
#include "base/output.h"
#include "engine/board_link.h"
#include "engine/operations.h"
#include "usblink/board_choice.h"

namespace qv20 {
namespace {

// Each look is a fresh USB library context, which sees boards plugged in since the last one;
// the library's hotplug callbacks do not exist on Windows.
constexpr std::chrono::milliseconds LOOK_EVERY{200};

bool board_there(const std::string& port) {
    const std::vector<BoardListing> boards = list_boards(board_wire());
    return std::any_of(boards.begin(), boards.end(),
                       [&](const BoardListing& b) { return port.empty() || b.path == port; });
}

std::string waiting_line(const std::string& port, unsigned seconds) {
    std::string line = "waiting ";
    if (seconds != 0) {
        line += "up to " + std::to_string(seconds) + " s ";
    }
    line += "for a board";
    if (!port.empty()) {
        line += " at " + port;
    }
    return line + " (Ctrl+C to stop)\n";
}

}  // namespace

std::vector<BoardListing> boards_on_bus() {
    return list_boards(board_wire());
}

bool do_wait(const std::string& port, unsigned seconds) {
    if (board_there(port)) {
        return true;
    }
    out::write_err(waiting_line(port, seconds));
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        throw_if_cancelled();
        if (seconds != 0 && Clock::now() >= end) {
            return false;
        }
        wait_unless_cancelled(LOOK_EVERY);
        throw_if_cancelled();
        if (board_there(port)) {
            return true;
        }
    }
}

// The paths on the bus, with their device numbers: a board replugged is a change too.
std::vector<std::pair<std::string, int>> bus_state() {
    std::vector<std::pair<std::string, int>> state;
    for (const BoardListing& board : list_boards(board_wire())) {
        state.emplace_back(board.path, board.device);
    }
    std::sort(state.begin(), state.end());
    return state;
}

void do_settle(unsigned seconds) {
    out::write_err("waiting until no board comes for " + std::to_string(seconds) +
                   " s (Ctrl+C to stop)\n");
    using Clock = std::chrono::steady_clock;
    auto state = bus_state();
    auto quiet_since = Clock::now();
    while (Clock::now() - quiet_since < std::chrono::seconds(seconds)) {
        wait_unless_cancelled(LOOK_EVERY);
        throw_if_cancelled();
        auto now = bus_state();
        if (now != state) {
            state = std::move(now);
            quiet_since = Clock::now();
        }
    }
    out::write_err(std::to_string(state.size()) + " boards on the bus\n");
}

}  // namespace qv20
