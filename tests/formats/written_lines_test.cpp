// Every kind of results log line that wendrel --report and the windows' saved results log
// write (both through engine/report_line.h) is read back by the yield map: a line it refused
// would drop a board from the yield without a word of why.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/map_shape.h"
#include "engine/report_line.h"
#include "tests/support/case_name.h"
#include "yield/report_line.h"

namespace qv20 {
namespace {

using Kind = yield::LineReading::Kind;

// One results log line to write and how it must be read back. The cases below fill it by position,
// so a field added anywhere but at the end shifts the values after it in all of them.
struct Written {
    const char* name;
    std::string operation;
    // Handed to the report as typed and never parsed here: "0x1" stays text, while the number 1
    // that belongs to it is set by result_of.
    std::vector<std::string> arguments;
    BoardOutcome outcome;
    std::string message;
    std::size_t map_cells = 0;  // a map the board sent, of that many cells
    bool boardless = false;     // a conversion's line
    int plug = 0;               // a --watch plug-in's count
    bool traced = false;
    // RUN has its fields checked after reading; OTHER means the line is accepted but is no run for
    // the yield map. BROKEN is expected of no case.
    Kind kind = Kind::OTHER;
};

// Builds the result a board would have handed back. The settings follow from the operation alone,
// not from the arguments, so they have to be kept in step with the cases by hand: speed 200 with 1
// and 2 for SDH matches {"200", "0x1", "0x2"}. Operations without a branch, such as attach and
// DDR, keep the settings a new result starts with.
BoardResult result_of(const Written& w) {
    BoardResult result;
    result.board = "1-2";
    result.operation = w.operation;
    result.outcome = w.outcome;
    // Searching back from position 0 can match only at the very start, so this is a prefix test:
    // "Test Fail" sets the flag, while "Receive ACK error" and the empty message of a pass leave
    // it false.
    result.verdict = w.message.rfind("Test ", 0) == 0;
    result.message = w.message;
    for (std::size_t i = 0; i < w.map_cells; ++i) {
        // Every third cell passes, starting with the first: four cells give pass, 0, 0, pass. The
        // map therefore holds both kinds of cell, and with map_cells at 0 it stays empty.
        result.map.push_back(i % 3 == 0 ? MAP_CELL_PASS : 0);
    }
    result.serial = "QV20-0042";
    // The bus width is set for SDH only, and the test relies on this: it expects 8 back from an
    // SDH run and 0 from an SPI run.
    if (w.operation == "SDH") {
        result.settings = {{"speed", 200}, {"pj_dsl", 1}, {"pj_dsh", 2}};
        result.option_values = {{"bus_width", 8}};
    } else if (w.operation == "SPI") {
        result.settings = {{"speed", 100}};
    } else if (w.operation == "USBD") {
        // A description with nothing filled in is enough, since the USBD case checks only that its
        // line is accepted as OTHER, not what it says of the flash.
        result.flash = DeviceInfo{};
        result.option_values = {{"ddr_speed", 800}};
    }
    return result;
}

class WrittenLines : public ::testing::TestWithParam<Written> {};

// SDH and SPI lines are expected as RUN whatever their outcome, even for a board that never
// started or a command that was refused. The exception is sdh_settings_refused: its speed "zz" is
// no number, so the line must be read as OTHER, although result_of still gives that result a speed
// of 200. The attach, DDR, USBD and convert cases are OTHER whether they passed or not.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WrittenLines,
    ::testing::Values(Written{"sdh_pass",
                              "SDH",
                              {"200", "0x1", "0x2"},
                              BoardOutcome::pass,
                              "",
                              SDH_MAP.cells(),
                              false,
                              0,
                              true,
                              Kind::RUN},
                      Written{"sdh_fail",
                              "SDH",
                              {"200", "0x1", "0x2"},
                              BoardOutcome::fail,
                              "Test Fail",
                              SDH_MAP.cells(),
                              false,
                              0,
                              false,
                              Kind::RUN},
                      Written{"sdh_refused_command",
                              "SDH",
                              {"200", "1", "2"},
                              BoardOutcome::fail,
                              "Receive ACK error",
                              0,
                              false,
                              0,
                              false,
                              Kind::RUN},
                      Written{
                          "sdh_error",
                          "SDH",
                          {"200", "1", "2"},
                          BoardOutcome::error,
                          "bulk read on endpoint 0x81 of board 1-2 failed: LIBUSB_ERROR_NO_DEVICE",
                          0,
                          false,
                          0,
                          false,
                          Kind::RUN},
                      Written{"sdh_not_started",
                              "SDH",
                              {"200", "1", "2"},
                              BoardOutcome::not_started,
                              "not started",
                              0,
                              false,
                              0,
                              false,
                              Kind::RUN},
                      Written{"sdh_stopped",
                              "SDH",
                              {"200", "1", "2"},
                              BoardOutcome::stopped,
                              "Interrupted",
                              0,
                              false,
                              0,
                              false,
                              Kind::RUN},
                      Written{"sdh_settings_refused",
                              "SDH",
                              {"zz", "1", "2"},
                              BoardOutcome::error,
                              "invalid decimal number 'zz' for the speed",
                              0,
                              false,
                              0,
                              false,
                              Kind::OTHER},
                      Written{"spi_pass",
                              "SPI",
                              {"100"},
                              BoardOutcome::pass,
                              "",
                              SPI_MAP.cells(),
                              false,
                              0,
                              false,
                              Kind::RUN},
                      Written{"spi_plug_in_fail",
                              "SPI",
                              {"100"},
                              BoardOutcome::fail,
                              "Test Fail",
                              SPI_MAP.cells(),
                              false,
                              3,
                              false,
                              Kind::RUN},
                      Written{"spi_plug_in_not_started",
                              "SPI",
                              {"100"},
                              BoardOutcome::not_started,
                              "",
                              0,
                              false,
                              2,
                              false,
                              Kind::RUN},
                      Written{"attach_pass",
                              "attach",
                              {"enc_qv20_mirlo_init.bin"},
                              BoardOutcome::pass,
                              "",
                              0,
                              false,
                              0,
                              true,
                              Kind::OTHER},
                      Written{"attach_error",
                              "attach",
                              {"enc_qv20_mirlo_init.bin"},
                              BoardOutcome::error,
                              "Ack error 5",
                              0,
                              false,
                              0,
                              false,
                              Kind::OTHER},
                      Written{"ddr_fail",
                              "DDR",
                              {"ddr_image.bin", "100"},
                              BoardOutcome::fail,
                              "Test Fail",
                              0,
                              false,
                              0,
                              false,
                              Kind::OTHER},
                      Written{"usbd_flash",
                              "USBD",
                              {"wendrel.bin"},
                              BoardOutcome::pass,
                              "",
                              0,
                              false,
                              0,
                              false,
                              Kind::OTHER},
                      Written{"convert",
                              "convert",
                              {"ddr_init.txt"},
                              BoardOutcome::pass,
                              "",
                              0,
                              true,
                              0,
                              false,
                              Kind::OTHER},
                      Written{"convert_error",
                              "convert",
                              {"ddr_init.txt"},
                              BoardOutcome::error,
                              "Open ddr_init.txt failed",
                              0,
                              true,
                              0,
                              false,
                              Kind::OTHER}),
    qv20test::CaseName());

// Takes each case through the writer and straight into the reader, with no sample text between
// them, so a change of format on one side alone shows up here.
TEST_P(WrittenLines, ReadBackByTheYieldMap) {
    const Written& w = GetParam();
    // The option word "8bit" goes into every case, SPI and conversions included, so it must not
    // make a line unreadable where no bus width applies.
    ReportRun run{w.operation, w.arguments, {"8bit"}, "0123456789abcdef0123456789abcdef",
                  "station-3", "batch 7"};
    run.plug = w.plug;
    // The result and the trace are named locals because report_line is given their addresses,
    // which have to stay valid through the call.
    const BoardResult result = result_of(w);
    const std::vector<std::string> trace = {"bulk out 8 bytes", "bulk in 4 bytes"};
    // A conversion has no board, so it passes a null result. The outcome and the message travel as
    // arguments of their own, which lets such a line still carry them, as convert_error does with
    // its failed open.
    const std::string line = report_line(run, w.boardless ? nullptr : &result, w.outcome, w.message,
                                         w.traced ? &trace : nullptr);
    const yield::LineReading reading = yield::read_report_line(line);
    // A broken line ends the case here, with the reader's problem and the line itself printed,
    // because nothing read from it would be worth comparing.
    ASSERT_NE(reading.kind, Kind::BROKEN) << reading.problem << "\n" << line;
    // This also guards the block below: a run wrongly read as OTHER would skip all the field
    // checks, and only this comparison would fail.
    EXPECT_EQ(reading.kind, w.kind) << line;
    if (reading.kind == Kind::RUN) {
        EXPECT_EQ(reading.run.board, "1-2");
        EXPECT_EQ(reading.run.operation, w.operation);
        // Fail, error, not started and stopped all read as not passed; the started and stopped
        // flags below tell the last two apart from a real failure.
        EXPECT_EQ(reading.run.passed, w.outcome == BoardOutcome::pass);
        // A board a stop came before is read as a run that did not happen.
        EXPECT_EQ(reading.run.started, w.outcome != BoardOutcome::not_started);
        // A board a stop came to during its run is read as a run without a verdict.
        EXPECT_EQ(reading.run.stopped, w.outcome == BoardOutcome::stopped);
        // Only a pass keeps its map. sdh_fail and spi_plug_in_fail are written from results with a
        // full map and must still come back with none, while sdh_pass returns all SDH_MAP.cells()
        // of them.
        EXPECT_EQ(reading.run.map.size(), w.outcome == BoardOutcome::pass ? w.map_cells : 0u);
        // The same text that result_of puts into every result, so the two literals have to change
        // together.
        EXPECT_EQ(reading.run.serial, "QV20-0042");
        EXPECT_EQ(reading.run.label, "batch 7");
        EXPECT_EQ(reading.run.session, run.session);
        // The 8 is the bus_width option value from result_of. SPI has none and must read as 0,
        // even though "8bit" stands among its option words too.
        EXPECT_EQ(reading.run.settings.bus_width, w.operation == "SDH" ? 8 : 0);
    }
}

}  // namespace
}  // namespace qv20
