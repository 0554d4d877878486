// The command line on a test station: several virtual boards, some behind a hub; the list,
// one board by its path, every board at once, the results log, the trace, the time bound and
// Ctrl+C.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/station_fixture.h"
#include "tests/cli/wendrel_under_sim.h"
#include "tests/support/sim_run.h"

namespace {

using qv20test::SimResult;
using Words = std::vector<std::string>;
using qv20test::events;
using qv20test::has_line;
using qv20test::lines_of;
using qv20test::report_lines;
using Station = qv20test::StationFixture;

// Neither entry names a port, so a board's place in the list gives it one: board 0 is at 1-1 and
// board 1 at 1-2. The helpers below take that index, while the program's output speaks of the
// port.
constexpr const char* TWO_BOARDS = R"({"boards":[{"mode":"firmware"},{"mode":"firmware"}]})";

// The output is compared whole, so the order and the padding count too. The path column is as wide
// as the longest path plus two spaces: with 1-1.4 in the list, 1-3 is followed by four.
TEST_F(Station, ListsTheBoardsWithTheirPathsAndOpensNone) {
    const struct {
        const char* name;
        std::string script;
        // Arguments for the simulator, not for the program under test; the case without a board
        // needs --boards 0 here besides its empty script.
        Words sim_args;
        int status;
        std::string out;
    } cases[] = {
        {"no board", R"({"boards":[]})", {"--boards", "0"}, 2, "Device not found\n"},
        {"one board", R"({"boards":[{}]})", {}, 0, "1-1  bus 1 device 2  480 Mbit/s\n"},
        // The hub at 1-1 is listed first and takes device number 2; it is no board.
        {"three boards, two behind a hub",
         R"({"boards":[{"port":"1-1.2"},{"port":"1-1.4","mode":"firmware"},{"port":"1-3"}]})",
         {},
         0,
         "1-3    bus 1 device 5  480 Mbit/s\n"
         "1-1.4  bus 1 device 4  480 Mbit/s\n"
         "1-1.2  bus 1 device 3  480 Mbit/s\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both spellings of the option must give the same list and status.
        for (const char* word : {"--list", "-l"}) {
            const SimResult r = run(c.script, {word}, c.sim_args);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(r.out, c.out);
            EXPECT_TRUE(r.of_kind("event").empty()) << "no board is opened";
        }
    }
}

// A board without a port takes its index plus one, so the third is at 1-3 although the second was
// moved to 1-4.2. That leaves 1-2 empty for the last run.
TEST_F(Station, PortServesOnlyItsBoard) {
    const std::string script =
        R"({"boards":[{"mode":"firmware"},{"mode":"firmware","port":"1-4.2"},{"mode":"firmware"}]})";
    for (const auto& [port, served] :
         std::vector<std::pair<std::string, int>>{{"1-1", 0}, {"1-4.2", 1}, {"1-3", 2}}) {
        SCOPED_TRACE(port);
        const SimResult r = run(script, {"--port", port, "-w", "SPI", "100"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has_line(r.out, "Test Pass")) << r.out;
        // A port on the command line settles the choice, so the notice about several boards must
        // not appear.
        EXPECT_EQ(r.err.find("boards found"), std::string::npos) << r.err;
        for (int board = 0; board < 3; ++board) {
            if (board == served) {
                EXPECT_FALSE(r.transfers(board).empty());
            } else {
                EXPECT_TRUE(r.transfers(board).empty()) << "board " << board;
                // No transfers is not enough: a board that was opened and closed again would still
                // leave events, and another program might have been using it.
                EXPECT_TRUE(events(r, board).empty()) << "board " << board << " was opened";
            }
        }
    }
    // Three boards are there but none at this port. The run must end with status 2, as if there
    // were no device, and not fall back to a board that was not asked for.
    const SimResult none = run(script, {"-p", "1-2", "-w", "SPI", "100"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "SPI\nNo board at 1-2\n");
    for (int board = 0; board < 3; ++board) {
        EXPECT_TRUE(events(none, board).empty());
    }
}

TEST_F(Station, WithoutAChoiceTheFirstBoardIsServedAndNamed) {
    const SimResult r = run(TWO_BOARDS, {"-w", "SPI", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    // libusb lists 1-2 before 1-1.
    EXPECT_NE(r.err.find("2 boards found; serving 1-2 (choose with --port, or --all)\n"),
              std::string::npos)
        << r.err;
    // Index 1 is the board at 1-2, the one the notice names.
    EXPECT_FALSE(r.transfers(1).empty());
    EXPECT_TRUE(events(r, 0).empty()) << "the other board is not opened";
    // With a single board there is nothing to choose, so the notice is left out.
    const SimResult one = run(R"({"boards":[{"mode":"firmware"}]})", {"-w", "SPI", "100"});
    EXPECT_EQ(one.err.find("found"), std::string::npos) << one.err;
}

// The three boards end in three ways: the first passes, the second answers its first command with
// the wrong word 7, and the third ends its progress with 255, which is reported as Test Fail. A
// failure on one must not keep the others from being served.
TEST_F(Station, AllServesEveryBoardAndNamesEachOnesResult) {
    put("img.bin", 5000);
    const SimResult r = run(
        R"({"boards":[{"mode":"firmware"},{"mode":"firmware","command_ack_words":{"0":7}},{"mode":"firmware","port":"1-3.1","progress":[0,60,255]}]})",
        {"--all", "-w", "DDR", "img.bin", "100"});
    EXPECT_EQ(r.status, 1) << "a board failed";
    const auto lines = lines_of(r.out);
    // Guards the iterator arithmetic below, which takes two lines off the end. The full output is
    // ten lines: the form's line, four lines of the boards' own, three verdicts and two of
    // summary.
    ASSERT_GE(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines.front(), "DDR");
    // Each board's own lines, then its verdict line as it ends, then the summary.
    const std::vector<std::string> tail(lines.end() - 2, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Successfully programmed 1 device(s)",
                                              "Failed to program 2 device(s)"}));
    // The boards run at the same time, so the order between them can change from run to run;
    // sorting takes it out of the comparison.
    std::vector<std::string> verdicts = qv20test::verdict_lines(r.out);
    std::sort(verdicts.begin(), verdicts.end());
    EXPECT_EQ(verdicts, (std::vector<std::string>{"[1-1] pass", "[1-2] fail: Receive ACK error",
                                                  "[1-3.1] fail: Test Fail"}));
    std::vector<std::string> own;
    for (auto line = lines.begin() + 1; line != lines.end() - 2; ++line) {
        // The label is the text up to the first space: "[1-2] Receive ACK error" gives "[1-2]".
        const std::string board = line->substr(0, line->find(' '));
        // The search starts at the line itself. A verdict line therefore finds itself and is left
        // out of own, and any other line must have its board's verdict further down; a line
        // printed after the verdict finds none and fails the test.
        const auto verdict = std::find_if(line, lines.end() - 2, [&](const std::string& l) {
            return l.rfind(board + " pass", 0) == 0 || l.rfind(board + " fail", 0) == 0;
        });
        EXPECT_NE(verdict, lines.end() - 2) << "no verdict of " << board << " after " << *line;
        if (verdict != line) {
            own.push_back(*line);
        }
    }
    std::vector<std::string> sorted = own;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"[1-1] Test Pass", "[1-2] Receive ACK error",
                                                "[1-2] " + std::string(qv20test::ACK_HINT),
                                                "[1-3.1] Test Fail"}));
    for (int board = 0; board < 3; ++board) {
        EXPECT_FALSE(r.transfers(board).empty()) << "board " << board;
    }
}

// All three boards pass, so the status is 0 and the summary has no line for failures to check. The
// log must then hold one line for each board.
TEST_F(Station, AllPassingEndsWithStatusZeroAndAttachWaitsOnce) {
    put("init.bin", 100);
    put("mirlo.bin", 5000);
    const SimResult r =
        run(R"({"boards":[{},{},{}]})", {"--all", "-a", "init.bin", "--report", "log.jsonl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, "Successfully attached 3 device(s)")) << r.out;
    for (const char* line : {"[1-1] pass", "[1-2] pass", "[1-3] pass"}) {
        EXPECT_TRUE(has_line(r.out, line)) << line;
    }
    const auto report = report_lines(path("log.jsonl"));
    ASSERT_EQ(report.size(), 3u);
    for (const auto& line : report) {
        EXPECT_EQ(line["operation"], "attach");
        // The arguments are the operation's own words; -a, --all and --report are not among them.
        EXPECT_EQ(line["arguments"], nlohmann::json::array({"init.bin"}));
        EXPECT_EQ(line["result"], "pass");
        EXPECT_FALSE(line.contains("message"));
    }
}

// Three writers share one log: a line planted by the test, a run on two boards, and a run on one.
// The indexes used below follow from that: 0 is the planted line, 1 and 2 are the two boards, 3 is
// the last run.
TEST_F(Station, ReportLinesReadBack) {
    put("writer.bin", 100);
    put("trovik.bin", 100);
    qv20test::write_file(path("log.jsonl"), R"({"earlier":"run"})"
                                            "\n");
    // Different fills tell the two maps apart, and cell 8 of the first board shows that single
    // cells keep their place. The second board fails with 255 and must still have its map in the
    // log.
    const std::string two_sdh =
        R"({"boards":[{"mode":"firmware","map":{"fill":1,"cells":{"8":0}}},{"mode":"firmware","progress":[10,255],"map":{"fill":2}}]})";
    const SimResult r =
        run(two_sdh, {"--all", "-w", "SDH", "200", "1", "2", "--report", "log.jsonl", "--trace"});
    EXPECT_EQ(r.status, 1) << r.err;
    const SimResult usbd_run = run(R"({"boards":[{"mode":"firmware"}]})",
                                   {"-w", "USBD", "writer.bin", "--report", "log.jsonl"});
    EXPECT_EQ(usbd_run.status, 0) << usbd_run.err;

    const auto lines = report_lines(path("log.jsonl"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], nlohmann::json({{"earlier", "run"}})) << "the log is appended to";
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    // Starts at 1 because the planted line has no time.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i]["time"].get<std::string>(), iso)) << lines[i];
    }
    const auto& failed = lines[1];  // 1-2 is listed first
    EXPECT_EQ(failed["board"], "1-2");
    EXPECT_EQ(failed["operation"], "SDH");
    // The arguments are logged as the strings that were typed, not as numbers.
    EXPECT_EQ(failed["arguments"], nlohmann::json::array({"200", "1", "2"}));
    EXPECT_EQ(failed["result"], "fail");
    EXPECT_EQ(failed["message"], "Test Fail");
    EXPECT_EQ(failed["map"], nlohmann::json(std::vector<int>(512, 2)));
    const auto& passed = lines[2];
    EXPECT_EQ(passed["board"], "1-1");
    EXPECT_EQ(passed["result"], "pass");
    std::vector<int> map(512, 1);
    map[8] = 0;
    EXPECT_EQ(passed["map"], nlohmann::json(map));
    // The trace of each board is its own: the media selection, the block, the progress and
    // the map.
    for (const auto& line : {failed, passed}) {
        const auto& trace = line["trace"];
        ASSERT_TRUE(trace.is_array());
        // front() and back() below must not be called on an empty array.
        ASSERT_FALSE(trace.empty());
        const std::string board = line["board"];
        for (const auto& t : trace) {
            // The spaces on both sides make the port match as a whole word, so 1-1 is not found
            // inside a longer path such as 1-1.2.
            EXPECT_NE(t.get<std::string>().find(" " + board + " "), std::string::npos) << t;
        }
        EXPECT_NE(trace.front().get<std::string>().find(
                      "OUT control request 0xB0 value 0x0002 index 0x0000 length 0: ok"),
                  std::string::npos)
            << trace.front();
        // Reading the 512 bytes of the map is the last transfer, on the failed board as on the
        // passed one.
        EXPECT_NE(
            trace.back().get<std::string>().find("IN bulk endpoint 0x81 length 512: ok, 512 bytes"),
            std::string::npos)
            << trace.back();
        EXPECT_NE(r.err.find(trace.back().get<std::string>()), std::string::npos)
            << "the same lines went to standard error";
    }
    const auto& usbd = lines[3];
    EXPECT_EQ(usbd["operation"], "USBD");
    EXPECT_EQ(usbd["result"], "pass");
    // Neither an SDH map nor --trace belongs to this run, so the keys are absent rather than
    // empty. contains() asks for that; operator[] on a const object must not be given a missing
    // key.
    EXPECT_FALSE(usbd.contains("map"));
    EXPECT_FALSE(usbd.contains("trace"));
    EXPECT_EQ(usbd["flash"]["NAND"]["Page per block"], 64);
    EXPECT_EQ(usbd["flash"]["NAND"]["Page size"], 2048);
    // JSON has no hexadecimal numbers, so the log holds this ID as 15679512.
    EXPECT_EQ(usbd["flash"]["SPI NOR"]["ID"], 0xEF4018);
    EXPECT_EQ(usbd["flash"]["SPI NAND"]["Block per flash"], 1024);
    EXPECT_EQ(usbd["flash"]["eMMC"]["Block"], 0);
}

// A conversion needs no board, so it runs and is logged with none plugged in. The three runs share
// one log, and its two lines show that the last run added nothing.
TEST_F(Station, ReportOfAConversionAndOfARunThatFoundNoBoard) {
    qv20test::write_file(path("p.txt"), "1\n");
    qv20test::write_file(path("bad.txt"), "1\nnot a number\n");
    SimResult r =
        run(R"({"boards":[]})", {"-c", "p.txt", "--report", "log.jsonl"}, {"--boards", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run(R"({"boards":[]})", {"-c", "bad.txt", "--report", "log.jsonl"}, {"--boards", "0"});
    EXPECT_EQ(r.status, 1) << r.err;
    // No board, so no board's line: the failure is in the status and on standard error.
    r = run(R"({"boards":[]})", {"-w", "SPI", "100", "--report", "log.jsonl"}, {"--boards", "0"});
    EXPECT_EQ(r.status, 2);
    const auto lines = report_lines(path("log.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        // The key is there with a null value, so a reader of the log finds it in conversion lines
        // too.
        EXPECT_TRUE(line["board"].is_null());
        EXPECT_EQ(line["operation"], "convert");
    }
    EXPECT_EQ(lines[0]["arguments"], nlohmann::json::array({"p.txt"}));
    EXPECT_EQ(lines[0]["result"], "pass");
    EXPECT_FALSE(lines[0].contains("message"));
    EXPECT_EQ(lines[1]["arguments"], nlohmann::json::array({"bad.txt"}));
    EXPECT_EQ(lines[1]["result"], "error");
    // Lines are counted from 1, and the text that is no number stands on the second.
    EXPECT_NE(lines[1]["message"].get<std::string>().find("line 2"), std::string::npos) << lines[1];
}

TEST_F(Station, AReportThatCannotBeKeptStopsTheRunBeforeAnyBoard) {
    // A directory cannot be opened for writing, not even by root, so the report fails to open
    // whoever runs the test.
    std::filesystem::create_directory(path("logs"));
    const SimResult r =
        run(R"({"boards":[{"mode":"firmware"}]})", {"-w", "SPI", "100", "--report", "logs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open the report '" + std::string("logs") + "'"), std::string::npos)
        << r.err;
    // The report is opened before the boards are, so no board can be programmed without a record
    // of it.
    EXPECT_TRUE(r.of_kind("event").empty());
}

TEST_F(Station, TimeoutFailsABoardThatNeverGivesAVerdict) {
    // Progress words for far longer than the bound, never a verdict.
    std::string words = "40";
    // With the first word this makes 401, and at 10 ms each they last about four seconds against a
    // bound of one.
    for (int i = 0; i < 400; ++i) {
        words += ",41";
    }
    const std::string script =
        R"({"boards":[{"mode":"firmware","progress_interval_ms":10,"progress":[)" + words +
        R"(]},{"mode":"firmware"}]})";
    // The second board has no such script and must pass: the time bound ends the silent board's
    // run and leaves its neighbour's alone.
    const SimResult r = run(script, {"--all", "--timeout", "1", "-w", "SPI", "100"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, "[1-1] no verdict within 1 s")) << r.out;
    EXPECT_TRUE(has_line(r.out, "[1-1] fail: no verdict within 1 s")) << r.out;
    EXPECT_TRUE(has_line(r.out, "[1-2] pass")) << r.out;
    EXPECT_TRUE(has_line(r.out, "Failed to program 1 device(s)")) << r.out;
    // A board given up on is still closed.
    EXPECT_EQ(events(r, 0).back(), "close");
}

TEST_F(Station, CtrlCStopsAtTheNextTransferAndReleasesTheBoard) {
    // 204800 bytes, which go out as 50 chunks of 4096.
    put("big.bin", 50 * 4096);
    const struct {
        const char* when;
        std::string script;
        const char* wait_for;  // in what the program wrote to standard error so far
        // How many lines must match before the signal is sent, since grep -c counts lines. Three
        // finished chunks put the first case well inside the image.
        int lines;
        std::size_t most_bulk_outs;  // the block and the 50 chunks of the image are 51
    } cases[] = {
        {"in the middle of the image", R"({"boards":[{"mode":"firmware","reply_delay_ms":20}]})",
         "length 4096: ok", 3, 50},
        {"while the meter runs", R"({"boards":[{"mode":"firmware","progress_interval_ms":300}]})",
         "%|", 1, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // The program runs in the background with its standard error in a file, so the loop can
        // watch for the right moment instead of sleeping for a guessed time. wait then fetches its
        // exit status, and the file is copied back to standard error for the checks.
        const SimResult r =
            shell(c.script, std::string("\"$W\" --trace -w DDR big.bin 100 2>err.txt & pid=$!\n"
                                        "until [ \"$(grep -c -- '") +
                                c.wait_for + "' err.txt)\" -ge " + std::to_string(c.lines) +
                                " ]; do sleep 0.01; done\n"
                                "kill -INT $pid; wait $pid; status=$?\n"
                                "cat err.txt >&2; exit $status\n");
        // 128 plus 2, the number of SIGINT.
        EXPECT_EQ(r.status, 130) << r.err;
        // "\nInterrupted\n" is 13 characters; with fewer in the text, the subtraction below would
        // wrap around.
        ASSERT_GE(r.err.size(), 13u);
        EXPECT_EQ(r.err.substr(r.err.size() - 13), "\nInterrupted\n")
            << "the meter line, if any, is ended first";
        const auto names = events(r, 0);
        EXPECT_NE(std::find(names.begin(), names.end(), "release"), names.end());
        EXPECT_EQ(names.back(), "close");
        // A complete run makes 51 bulk transfers out, so at most 50 shows that the first case
        // stopped before the image was through. In the second all 51 may have gone.
        EXPECT_LE(r.of_kind("bulk_out").size(), c.most_bulk_outs);
        EXPECT_EQ(r.out.find("Test Pass"), std::string::npos) << "the run did not end";
        EXPECT_TRUE(r.of_kind("violation").empty());
    }
}

}  // namespace
