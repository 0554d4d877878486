// Fuzzes one line of a results log and the time reader. A line reads as a run, another
// operation's line or a problem, never an exception; a passed run carries its operation's full
// map; and a run offered twice (the second from a second board) prints a map of two boards.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/map_shape.h"
#include "tests/fuzz/common/fuzz_support.h"
#include "yield/report_line.h"
#include "yield/report_time.h"
#include "yield/run_choice.h"
#include "yield/yield_text.h"

namespace {

using qv20::yield::LineReading;

void check_run(const qv20::yield::ReportRun& run) {
    const auto shape = qv20::shape_of(run.operation);
    qv20fuzz::require(shape.has_value());
    qv20fuzz::require(run.passed ? run.map.size() == shape->cells() : run.map.empty());
    if (!run.passed) {
        return;
    }
    qv20::yield::RunChooser chooser({});
    qv20::yield::ReportRun second = run;
    // Another board however the line names it.
    second.board += "+";
    second.serial += second.serial.empty() ? "" : "+";
    second.label += second.label.empty() ? "" : "+";
    chooser.offer(run);
    chooser.offer(second);
    const auto maps = chooser.maps();
    qv20fuzz::require(maps.size() == 1 && maps[0].boards == 2);
    const std::string text = qv20::yield::yield_text(maps);
    qv20fuzz::require(text.find(": 2 boards (") != std::string::npos);
    qv20fuzz::require(text.find(", 2 passed runs\n") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)qv20::yield::parse_report_time(text);
    const LineReading reading = qv20::yield::read_report_line(text);
    if (reading.kind == LineReading::Kind::RUN) {
        check_run(reading.run);
    }
    qv20fuzz::require((reading.kind == LineReading::Kind::BROKEN) != reading.problem.empty());
    return 0;
}
