#pragma once

// One line of a results log (`wendrel --report`): a JSON object per board and run with "time",
// "board", "operation", "arguments", "result", "message" and, for SDH and SPI, "map".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv20::yield {

// An SDH or SPI run as the yield map needs it. `map` holds the map's bytes for a passed run and
// is empty for any other.
struct ReportRun {
    int64_t time = 0;  // microseconds since the epoch, UTC
    std::string board;
    std::string operation;
    std::vector<std::string> arguments;
    bool passed = false;
    std::vector<uint8_t> map;
};

struct LineReading {
    enum class Kind {
        RUN,     // an SDH or SPI run, in `run`
        OTHER,   // a sound line of another operation (attach, DDR, ...), or a blank line
        BROKEN,  // not JSON or lacking a field; `problem` says what
    };
    Kind kind = Kind::OTHER;
    ReportRun run;
    std::string problem;
};

// Reads one line. A passed run must carry a map of its operation's full size, every byte an
// integer from 0 to 255; the map of a run that did not pass is not read.
LineReading read_report_line(std::string_view line);

}  // namespace qv20::yield
