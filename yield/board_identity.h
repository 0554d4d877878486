#pragma once

// Which physical board a run was made on. A board's USB serial number names it wherever it is
// plugged in; without one, a station's label and the port (on that host) do; without either,
// the port within one invocation of wendrel (a session), since the next batch of boards on the
// same hub is tested by another invocation. Lines older than the session have only the port.

#include <string>

#include "yield/report_line.h"

namespace qv20::yield {

enum class TellApart {
    SERIAL,           // "serial"
    LABEL_AND_PORT,   // "label", "host" and "board"
    PORT_IN_SESSION,  // "session" and "board"
    PORT,             // "board" alone: lines without a session, or --by-port
};
inline constexpr int TELL_APART_KINDS = 4;

struct BoardIdentity {
    TellApart by = TellApart::PORT;
    std::string key;   // equal for the runs of one board, unequal between boards
    std::string name;  // for people: the serial number, "LABEL 1-2", or the port
};

// `by_port`: the port alone, whatever else the line has.
BoardIdentity identity_of(const ReportRun& run, bool by_port);

// "by serial number", "by label and port", "by port within a session", "by port".
const char* tell_apart_text(TellApart by);

}  // namespace qv20::yield
