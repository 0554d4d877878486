#pragma once

// Which boards an enumeration takes, and what the bus holds without opening anything.

#include <string>
#include <vector>

#include "usblink/link_wire.h"

namespace qv20 {

struct BoardChoice {
    enum class Kind {
        first,    // the first board in the USB library's order
        at_path,  // the board at `path` only
        all,      // every board
        listed    // the boards at `paths`
    };
    Kind kind = Kind::first;
    // The board's place on the bus in the kernel's form: "1-2", "1-1.4".
    std::string path;
    std::vector<std::string> paths;

    static BoardChoice first_board() { return {}; }
    static BoardChoice at(std::string path) { return {Kind::at_path, std::move(path), {}}; }
    static BoardChoice every_board() { return {Kind::all, {}, {}}; }
    static BoardChoice among(std::vector<std::string> paths) {
        return {Kind::listed, {}, std::move(paths)};
    }
};

// One board as the bus lists it.
struct BoardListing {
    std::string path;
    int bus = 0;
    int device = 0;
    // "480 Mbit/s", or "unknown speed".
    std::string speed;
};

// The boards that `wire` names, in the USB library's order; no board is opened. Raises
// ExitRequest when the USB library cannot start.
std::vector<BoardListing> list_boards(const LinkWire& wire);

}  // namespace qv20
