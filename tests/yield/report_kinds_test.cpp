// Every kind of line that wendrel writes (wendrel --report and the windows' "Save results log"
// share one writer) is read by the yield: every operation with every result word, under --watch
// and --label, with a serial number and without; none is refused, "not started" is a run
// that did not happen and "stopped" a run without a verdict.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/report_line.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "yield/report_line.h"

namespace {

using qv20::BoardOutcome;
using Kind = qv20::yield::LineReading::Kind;

struct Written {
    std::string line;
    std::string operation;
    BoardOutcome outcome;
};

const BoardOutcome OUTCOMES[] = {BoardOutcome::pass, BoardOutcome::fail, BoardOutcome::error,
                                 BoardOutcome::not_started, BoardOutcome::stopped};

qv20::BoardResult result_of(const std::string& operation, BoardOutcome outcome, bool serial) {
    qv20::BoardResult result;
    result.board = "1-2";
    result.operation = operation;
    result.outcome = outcome;
    result.verdict = outcome == BoardOutcome::pass || outcome == BoardOutcome::fail;
    if (outcome != BoardOutcome::not_started && (operation == "SDH" || operation == "SPI")) {
        result.map.assign(operation == "SDH" ? 512 : 96, 1);
    }
    if (operation == "SDH") {
        result.settings = {{"speed", 200}, {"pj_dsl", 1}, {"pj_dsh", 2}};
        result.option_values = {{"bus_width", 8}};
    } else if (operation == "SPI") {
        result.settings = {{"speed", 100}};
    } else if (operation == "USBD" && outcome == BoardOutcome::pass) {
        result.flash = qv20::DeviceInfo{};
    }
    if (serial) {
        result.serial = "QV-0001";
    }
    return result;
}

// The lines of every operation and result word, plain, under --watch with a label, and with a
// serial number; a conversion's line, which has no board.
std::vector<Written> every_kind() {
    const struct {
        const char* operation;
        std::vector<std::string> arguments;
    } operations[] = {{"attach", {"init.bin"}},
                      {"DDR", {"ddr_image.bin", "100"}},
                      {"SDH", {"200", "0x1", "0x2"}},
                      {"SPI", {"100"}},
                      {"USBD", {"writer.bin"}}};
    std::vector<Written> lines;
    for (const auto& operation : operations) {
        for (const BoardOutcome outcome : OUTCOMES) {
            for (int variant = 0; variant < 3; ++variant) {
                qv20::ReportRun run{operation.operation,
                                    operation.arguments,
                                    {"8bit"},
                                    "17f1d391a41f0d6b9f1c2a7e04b3d5a8",
                                    "station-3",
                                    variant == 1 ? "batch-7" : "",
                                    variant == 1 ? 2 : 0};
                const auto result = result_of(operation.operation, outcome, variant == 2);
                lines.push_back(
                    {qv20::report_line(run, &result, outcome,
                                       outcome == BoardOutcome::pass ? "" : "Test Fail"),
                     operation.operation, outcome});
            }
        }
    }
    qv20::ReportRun convert{
        "convert", {"ddr_param.txt"}, {}, "17f1d391a41f0d6b9f1c2a7e04b3d5a8", "station-3", "", 0};
    lines.push_back({qv20::report_line(convert, nullptr, BoardOutcome::pass, ""), "convert",
                     BoardOutcome::pass});
    return lines;
}

TEST(ReportKinds, EveryLineWendrelWritesIsRead) {
    for (const auto& written : every_kind()) {
        SCOPED_TRACE(written.line);
        const auto reading = qv20::yield::read_report_line(written.line);
        ASSERT_NE(reading.kind, Kind::BROKEN) << reading.problem;
        const bool mapped = written.operation == "SDH" || written.operation == "SPI";
        EXPECT_EQ(reading.kind, mapped ? Kind::RUN : Kind::OTHER);
        if (reading.kind == Kind::RUN) {
            EXPECT_EQ(reading.run.passed, written.outcome == BoardOutcome::pass);
            EXPECT_EQ(reading.run.started, written.outcome != BoardOutcome::not_started);
            EXPECT_EQ(reading.run.stopped, written.outcome == BoardOutcome::stopped);
            EXPECT_EQ(reading.run.map.size(), written.outcome != BoardOutcome::pass ? 0u
                                              : written.operation == "SDH"          ? 512u
                                                                                    : 96u);
        }
    }
}

// A log of all of them: status 0, nothing refused, the boards that a stop left not started and
// the runs it cut short counted in the heading, neither passed nor failed, and no board of the
// map.
TEST(ReportKinds, NotStartedIsCountedInTheHeading) {
    const std::string dir = qv20test::make_temp_dir();
    std::string log;
    for (const auto& written : every_kind()) {
        log += written.line + "\n";
    }
    qv20test::write_file(dir + "/all.jsonl", log);
    const auto r = qv20test::run_process({WENDREL_YIELD_PATH, "all.jsonl"}, dir, {{"TZ", "UTC"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "warning: 6 runs have neither serial number nor label: their boards are told apart "
              "by port within each session of wendrel\n");
    // Per operation: a board at 1-2 of the session, a plug-in there, a board by serial number;
    // each passed, failed and erred, was left not started once and stopped once.
    EXPECT_NE(r.out.find("SDH 200 0x1 0x2 (8-bit bus): 3 boards (1 by serial number, 1 by port "
                         "and plug-in within a session, 1 by port within a session), 3 passed "
                         "runs, 6 failed runs, 3 boards not started, 3 runs stopped\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SPI 100: 3 boards ("), std::string::npos) << r.out;
    std::filesystem::remove_all(dir);
}

}  // namespace
