#pragma once

// Which boards an operation serves, and a board as the bus lists it: what a front end asks
// of the engine and the engine of the link, and what they answer, as plain data.

#include <string>
#include <utility>
#include <vector>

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

}  // namespace qv20
