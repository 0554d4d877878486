/*
 * Writes each record to the file, if there is one, as a line of JSON flushed at once, so that it
 * is not lost in a buffer if the process dies.
 */
#include "tools/qv20-sim/event_log.h"

namespace qv20sim {

void EventLog::write(const nlohmann::ordered_json& record) {
    if (keep_) {
        records_.push_back(record);
    }
    if (file_ != nullptr) {
        const std::string line = record.dump() + "\n";
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
            std::fflush(file_) != 0) {
            // Stays set: a later record that succeeds does not clear it.
            write_failed_ = true;
        }
    }
}

void EventLog::violation(int board, const std::string& port, const std::string& text) {
    ++violations_;
    write({{"kind", "violation"}, {"board", board}, {"text", text}});
    if (echo_) {
        std::fprintf(stderr, "qv20-sim: board %d (%s): %s\n", board, port.c_str(), text.c_str());
    }
}

}  // namespace qv20sim
