#pragma once

#include <string>
#include <vector>

#include "tools/qv20-sim/board.h"
#include "tools/qv20-sim/event_log.h"
#include "tools/qv20-sim/script.h"

namespace qv20sim::testing {

// Drives one Board through a conversation written as short steps, on a clock of its own:
//   "a N"       length announcement of N bytes       "c REQ VALUE INDEX" other vendor request
//   "o HEX"     bulk OUT of HEX                       "w HEX" announcement + bulk OUT
//   "i N"       bulk IN of N bytes                    "t MS"  let MS milliseconds pass
//   "x SEQ"     the host discards transfer SEQ (its time-out)
// and writes what the host saw, one line per transfer that completed: "in 04000000",
// "in short aa55", "stall", "nodev", and "pending" for an IN that waits.
class Conversation {
  public:
    explicit Conversation(const std::string& script_json);

    std::vector<std::string> run(const std::vector<std::string>& steps);
    std::vector<std::string> violations() const;
    const EventLog& log() const { return log_; }
    Board& board() { return *board_; }

  private:
    void step(const std::string& line);
    void note(const Completion& done);

    BoardScript script_;
    EventLog log_;
    std::unique_ptr<Board> board_;
    uint64_t now_ = 1000;
    std::vector<std::string> seen_;
};

std::string words(std::initializer_list<uint32_t> values);
std::string filled(std::size_t count, uint8_t byte);

}  // namespace qv20sim::testing
