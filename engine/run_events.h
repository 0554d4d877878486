#pragma once

// What a front end may want to know about a run besides its text: which board a device job
// serves, and the result map of a passed SDH or SPI run as the board sent it. The command line
// listens to nothing; a window listens to draw its status line and its map picture.

#include <functional>
#include <string>

#include "usblink/xusbcom.h"

namespace qv20::events {

struct Listener {
    // A device job starts on the board of this link name ("1-1"); on the device thread.
    std::function<void(const std::string& board)> board_started;
    // A run passed and its map was printed: `media` is DEV_SDH or DEV_SPI (which run, whatever
    // media code it was sent), `map` every byte of it, one per cell, 1 for a pass. On the device
    // thread.
    std::function<void(const std::string& board, int media, const Bytes& map)> map_passed;
};

// Replaces the listener for every thread; an empty Listener listens to nothing. A call that is
// under way when the listener is replaced still runs to its end with the old one, so whoever
// stops listening must first let its operations end.
void set_listener(Listener replacement);

void note_board_started(const std::string& board);
void note_map_passed(const std::string& board, int media, const Bytes& map);

}  // namespace qv20::events
