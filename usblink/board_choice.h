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
    // The device number the board must have (at_path), or each listed board (listed, in the
    // order of `paths`); 0 or none for any: a board swapped in at the port is not the one.
    int device = 0;
    std::vector<int> devices;

    static BoardChoice first_board() { return {}; }
    static BoardChoice at(std::string path, int device = 0) {
        return {Kind::at_path, std::move(path), {}, device, {}};
    }
    static BoardChoice every_board() { return {Kind::all, {}, {}, 0, {}}; }
    static BoardChoice among(std::vector<std::string> paths, std::vector<int> devices = {}) {
        return {Kind::listed, {}, std::move(paths), 0, std::move(devices)};
    }
    // Whether the board at `board_path` with `number` is one of the choice's, the first board
    // aside (it depends on the boards before it).
    bool takes(const std::string& board_path, int number) const;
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
