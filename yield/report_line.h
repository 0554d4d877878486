#pragma once

// One line of a results log (`wendrel --report`): a JSON object per board and run with "time",
// "board", "operation", "arguments", "result", "message" and, for SDH and SPI, "map"; newer
// lines also carry "options" (its "bus_width"), "session", "host", "serial" and "label", and
// under --watch "plug".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "yield/run_settings.h"

namespace qv20::yield {

// An SDH or SPI run as the yield map needs it. `map` holds the map's bytes for a passed run and
// is empty for any other.
struct ReportRun {
    int64_t time = 0;  // microseconds since the epoch, UTC
    std::string board;
    std::string operation;
    std::vector<std::string> arguments;
    RunSettings settings;  // the arguments and the bus width as numbers
    bool passed = false;
    bool started = true;   // false for "not started": a stop came before the board's run began
    bool stopped = false;  // "stopped": a stop came during the run, which gave no verdict
    std::vector<uint8_t> map;
    // Empty where the line has none (null, or a line older than the field).
    std::string session;  // one per invocation of wendrel
    std::string host;
    std::string serial;  // the board's USB serial number
    std::string label;   // wendrel --label
    int plug = 0;        // under --watch, the count of plug-ins at the port in the session
};

struct LineReading {
    enum class Kind {
        RUN,     // an SDH or SPI run, in `run`
        OTHER,   // a sound line of another operation (attach, DDR, ...), or a blank line
        BROKEN,  // not JSON, lacking a field, or of no operation wendrel has; `problem` says what
    };
    Kind kind = Kind::OTHER;
    ReportRun run;
    std::string problem;
    // A BROKEN line that is not JSON at all (a file that is no results log has only such lines).
    bool not_json = false;
};

// Reads one line. A passed run must carry a map of its operation's full size, every byte an
// integer from 0 to 255, and settings wendrel takes; the map of a run that did not pass is not
// read, and such a run whose settings are not numbers reached no board (wendrel refuses them
// board by board) and reads as OTHER.
LineReading read_report_line(std::string_view line);

}  // namespace qv20::yield
