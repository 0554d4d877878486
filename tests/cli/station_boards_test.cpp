// A station that never stops for one board: a board that cannot be opened, a USB error, a
// writer that never came, a report that cannot be written, a stop with boards still waiting;
// each board gets its verdict, its line and its report line, and the report lines carry what
// a summary over many runs needs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/station_fixture.h"
#include "tests/support/sim_run.h"

namespace {

using nlohmann::json;
using qv20test::has_line;
using qv20test::lines_of;
using qv20test::report_lines;
using qv20test::SimResult;
using Words = std::vector<std::string>;

class StationBoards : public qv20test::StationFixture {};

// `count` boards in firmware mode, `special` put in place of board `at`.
std::string boards(int count, int at = -1, const std::string& special = "") {
    std::string script = R"({"boards":[)";
    for (int i = 0; i < count; ++i) {
        script += i > 0 ? "," : "";
        script += i == at ? special : R"({"mode":"firmware"})";
    }
    return script + "]}";
}

// The report line of `board` among `lines`.
json line_of(const std::vector<json>& lines, const std::string& board) {
    for (const json& line : lines) {
        if (line["board"] == board) {
            return line;
        }
    }
    return json();
}

constexpr const char* BUSY_TEXT =
    "selecting configuration 1 of board 1-2 failed: LIBUSB_ERROR_BUSY (the board is in use by "
    "another program)";

// Board 1-2 is held by another program: it gets its error line, its report line and its place
// in the summary, and every other board is served, whatever the operation.
TEST_F(StationBoards, ABoardThatCannotBeOpenedIsOneBoardsError) {
    put("img.bin", 5000);
    put("writer.bin", 100);
    put("trovik.bin", 100);
    put("enc_qv20_mirlo_init.bin", 16);
    put("mirlo_ddr.bin", 5000);
    const struct {
        const char* name;
        Words args;
        const char* mode;
        const char* success;
        const char* failure;
    } cases[] = {
        {"SPI",
         {"-w", "SPI", "100"},
         "firmware",
         "Successfully programmed 2 device(s)",
         "Failed to program 1 device(s)"},
        {"DDR",
         {"-w", "DDR", "img.bin", "100"},
         "firmware",
         "Successfully programmed 2 device(s)",
         "Failed to program 1 device(s)"},
        {"attach",
         {"-a", "enc_qv20_mirlo_init.bin"},
         "boot",
         "Successfully attached 2 device(s)",
         "Failed to attach 1 device(s)"},
        {"USBD",
         {"-w", "USBD", "writer.bin"},
         "firmware",
         "Successfully get info from 2 device(s)",
         "Failed to get info from 1 device(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path("r.jsonl").c_str());
        const std::string board = std::string(R"({"mode":")") + c.mode + "\"}";
        const std::string busy = std::string(R"({"mode":")") + c.mode + R"(","busy":true})";
        const std::string script = R"({"boards":[)" + board + "," + busy + "," + board + "]}";
        Words args = {"--all", "--report", "r.jsonl"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SimResult r = run(script, args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const auto lines = lines_of(r.out);
        const std::string refused = std::string("[1-2] error: ") + BUSY_TEXT;
        // A writer's load is told with its information, in list order; another operation's
        // refused board has ended before the others start.
        const bool writer = std::string(c.name) == "USBD";
        const auto verdicts = qv20test::verdict_lines(r.out);
        Words expected{refused, "[1-3] pass", "[1-1] pass"};
        if (writer) {
            expected = {"[1-3] pass", refused, "[1-1] pass"};
        } else if (verdicts.size() == 3 && verdicts[1] == "[1-1] pass") {
            expected = {refused, "[1-1] pass", "[1-3] pass"};
        }
        EXPECT_EQ(verdicts, expected) << r.out;
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(Words(lines.end() - 2, lines.end()), (Words{c.success, c.failure})) << r.out;
        EXPECT_NE(r.err.find(std::string(BUSY_TEXT) + "\n"), std::string::npos) << r.err;
        const auto report = report_lines(path("r.jsonl"));
        ASSERT_EQ(report.size(), 3u);
        EXPECT_EQ(line_of(report, "1-2")["result"], "error");
        EXPECT_EQ(line_of(report, "1-2")["message"], BUSY_TEXT);
        EXPECT_EQ(line_of(report, "1-1")["result"], "pass");
        EXPECT_EQ(line_of(report, "1-3")["result"], "pass");
        EXPECT_FALSE(r.transfers(0).empty());
        EXPECT_FALSE(r.transfers(2).empty());
    }
}

// Without --all the one board served keeps the plain behaviour: its error ends the run.
TEST_F(StationBoards, OneBoardThatCannotBeOpenedEndsTheRun) {
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    const SimResult r =
        run(boards(2, 1, R"({"mode":"firmware","busy":true})"), {"-p", "1-2", "-w", "SPI", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "SPI\n");
    EXPECT_EQ(r.err, std::string(BUSY_TEXT) + "\n");
}

// A USB error in the middle of a board's run: the boards' lines, the summary, then one line per
// board that ended in an error.
TEST_F(StationBoards, AUsbErrorLeavesTheSummaryAndNamesEachBoard) {
    put("img.bin", 5000);
    const std::string script =
        R"({"boards":[{"mode":"firmware"},{"mode":"firmware","faults":[{"at":3,"kind":"disconnect"}]},{"mode":"firmware","faults":[{"at":2,"kind":"stall"}]}]})";
    const SimResult r =
        run(script, {"--all", "-w", "DDR", "img.bin", "100", "--report", "r.jsonl"});
    EXPECT_EQ(r.status, 1);
    const auto lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(Words(lines.end() - 2, lines.end()),
              (Words{"Successfully programmed 1 device(s)", "Failed to program 2 device(s)"}));
    // Each board's line as it ended.
    std::map<std::string, std::string> verdicts;
    for (const auto& line : qv20test::verdict_lines(r.out)) {
        verdicts[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    }
    ASSERT_EQ(verdicts.size(), 3u) << r.out;
    EXPECT_EQ(verdicts["[1-1]"], "pass");
    const std::string error = "error: ";
    EXPECT_EQ(verdicts["[1-3]"].rfind(error, 0), 0u) << verdicts["[1-3]"];
    EXPECT_EQ(verdicts["[1-2]"].rfind(error, 0), 0u) << verdicts["[1-2]"];
    EXPECT_NE(verdicts["[1-2]"].find("LIBUSB_ERROR_NO_DEVICE"), std::string::npos);
    // Standard error ends with each board's error, in list order.
    const auto err = lines_of(r.err);
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err[err.size() - 2], verdicts["[1-3]"].substr(error.size()));
    EXPECT_EQ(err[err.size() - 1], verdicts["[1-2]"].substr(error.size()));
    const auto report = report_lines(path("r.jsonl"));
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(line_of(report, "1-2")["result"], "error");
    EXPECT_EQ(line_of(report, "1-3")["result"], "error");
}

// A writer load that failed leaves its board on the bus under its device number: that board
// is never taken for the returning writer. Only the board that came back is asked.
TEST_F(StationBoards, OnlyABoardThatCameBackAsTheWriterIsAskedForItsInformation) {
    put("writer.bin", 100);
    put("trovik.bin", 100);
    const SimResult r = run(boards(2, 0, R"({"mode":"firmware","command_ack_words":{"1":0}})"),
                            {"--all", "-w", "USBD", "writer.bin", "--report", "r.jsonl"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, "[1-1] fail: Receive ACK error")) << r.out;
    EXPECT_TRUE(has_line(r.out, "[1-2] pass")) << r.out;
    EXPECT_TRUE(has_line(r.out, "Successfully get info from 1 device(s)")) << r.out;
    EXPECT_TRUE(has_line(r.out, "Failed to get info from 1 device(s)")) << r.out;
    EXPECT_EQ(r.out.find("[1-1] Page size"), std::string::npos) << r.out;
    int exchanges_of_first = 0;
    for (const auto& t : r.of_kind("control", 0)) {
        exchanges_of_first += t["request"] == 0xB0 && t["value"] == 5 ? 1 : 0;
    }
    EXPECT_EQ(exchanges_of_first, 0);
    const auto report = report_lines(path("r.jsonl"));
    ASSERT_EQ(report.size(), 2u);
    EXPECT_FALSE(line_of(report, "1-1").contains("flash"));
    EXPECT_EQ(line_of(report, "1-2")["flash"]["NAND"]["Page size"], 2048);
}

// A writer that comes back too late fails its board with its label: the line is printed on the
// operation's thread after the boards' runs, as the board's device thread would have.
TEST_F(StationBoards, AWriterBackTooLateFailsItsBoardWithItsLabel) {
    put("writer.bin", 100);
    put("trovik.bin", 100);
    const SimResult r = run(R"({"boards":[{"mode":"firmware","reenumerate_delay_ms":8000}]})",
                            {"--all", "--timeout", "3", "-w", "USBD", "writer.bin"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "[1-1] no verdict within 3 s")) << r.out;
    EXPECT_TRUE(has_line(r.out, "[1-1] fail: no verdict within 3 s")) << r.out;
    EXPECT_EQ(r.out.find("[1-1] [1-1]"), std::string::npos) << r.out;
}

// Every reply late: the bound holds over the whole run of each board, not only the progress.
TEST_F(StationBoards, TimeoutBoundsEachBoardsWholeRun) {
    put("img.bin", 10 * 4096);
    put("writer.bin", 10 * 4096);
    put("trovik.bin", 100);
    put("enc_qv20_mirlo_init.bin", 16);
    put("mirlo_ddr.bin", 10 * 4096);
    const struct {
        const char* name;
        const char* board;
        Words args;
    } cases[] = {
        {"attach", R"("mode":"boot","reply_delay_ms":400)", {"-a", "enc_qv20_mirlo_init.bin"}},
        {"DDR image", R"("mode":"firmware","reply_delay_ms":400)", {"-w", "DDR", "img.bin", "100"}},
        {"writer load", R"("mode":"firmware","reply_delay_ms":400)", {"-w", "USBD", "writer.bin"}},
        {"writer's return",
         R"("mode":"firmware","reenumerate_delay_ms":4000)",
         {"-w", "USBD", "writer.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string(R"({"boards":[{)") + c.board + "}]}";
        Words args = {"--timeout", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto start = std::chrono::steady_clock::now();
        const SimResult r = run(script, args);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(has_line(r.out, "no verdict within 2 s")) << r.out;
        EXPECT_LT(seconds, 4.5) << "the bound is 2 s, a reply 0.4 s";
    }
}

// A report that cannot be written hides nothing: every board's line, which says at once that
// its report line was not written, and the summary, then the report's error, status 1. (A
// report at the file size limit makes every append fail; the report is a regular file, as
// only one is appended to. The printed text is far shorter.)
TEST_F(StationBoards, AReportWriteThatFailsComesAfterEveryLine) {
    put("r.jsonl", 32768);
    const SimResult r = shell(
        boards(3), "trap '' XFSZ; ulimit -f 64; exec \"$W\" --all -w SPI 100 --report r.jsonl");
    EXPECT_EQ(r.status, 1);
    for (const char* line :
         {"[1-1] pass; report: File too large", "[1-2] pass; report: File too large",
          "[1-3] pass; report: File too large", "Successfully programmed 3 device(s)"}) {
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    }
    const auto err = lines_of(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "cannot write the report 'r.jsonl': File too large");
}

// More boards than threads: one line says how many wait; a stop while they wait leaves them
// not started, not stopped.
TEST_F(StationBoards, BoardsBeyondEightWaitAndAStopLeavesThemNotStarted) {
    const SimResult many = run(boards(10), {"--all", "-w", "SPI", "100"});
    EXPECT_EQ(many.status, 0) << many.err;
    const std::string waiting = "10 boards: 8 at a time, 2 waiting: ";
    EXPECT_EQ(lines_of(many.out).at(1).rfind(waiting, 0), 0u) << many.out;

    std::string slow = R"({"boards":[)";
    for (int i = 0; i < 10; ++i) {
        slow +=
            std::string(i > 0 ? "," : "") + R"({"mode":"firmware","progress_interval_ms":1000})";
    }
    slow += "]}";
    const SimResult r = shell(slow + "",
                              "\"$W\" --all --trace -w SPI 100 --report r.jsonl 2>err.txt &\n"
                              "pid=$!\n"
                              // Every thread has selected its board's media: eight run.
                              "until [ \"$(grep -c 'request 0xB0' err.txt)\" -ge 8 ]; do\n"
                              "  sleep 0.01\n"
                              "done\n"
                              "kill -INT $pid; wait $pid");
    EXPECT_EQ(r.status, 130) << r.out;
    int not_started = 0;
    int stopped = 0;
    for (const auto& line : lines_of(r.out)) {
        const std::string end = "] not started";
        not_started += line.size() > end.size() && line.substr(line.size() - end.size()) == end;
        stopped += line.find("] stopped") != std::string::npos;
    }
    EXPECT_EQ(not_started, 2) << r.out;
    EXPECT_EQ(stopped, 8) << r.out;
    // The boards named as waiting are the ones not started.
    std::string named;
    for (const auto& line : lines_of(r.out)) {
        if (line.rfind(waiting, 0) == 0) {
            named = line.substr(waiting.size());
        }
    }
    std::vector<std::string> left;
    for (const auto& line : lines_of(r.out)) {
        const std::string end = "] not started";
        if (line.size() > end.size() && line.substr(line.size() - end.size()) == end) {
            left.push_back(line.substr(1, line.size() - end.size() - 1));
        }
    }
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(named == left[0] + ", " + left[1] || named == left[1] + ", " + left[0])
        << named << "\n"
        << r.out;
    const auto report = report_lines(path("r.jsonl"));
    EXPECT_EQ(report.size(), 10u);
    int not_started_lines = 0;
    for (const auto& line : report) {
        not_started_lines += line["result"] == "not started";
    }
    EXPECT_EQ(not_started_lines, 2);
}

std::string host() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The fields that tell runs apart: the options as typed and what they set, the values sent,
// one session per invocation, the machine, the board's serial number and the station's label.
TEST_F(StationBoards, ReportLinesCarryOptionsSettingsSessionHostSerialAndLabel) {
    put("img.bin", 5000);
    put("writer.bin", 100);
    put("trovik.bin", 100);
    const std::string script =
        R"({"boards":[{"mode":"firmware","serial":"QV20-0042"},{"mode":"firmware"}]})";
    const struct {
        Words args;
        json options;
        json settings;
    } cases[] = {
        {{"-o", "8bit", "-w", "SDH", "200", "0x1", "2"},
         {{"words", {"8bit"}}, {"bus_width", 8}},
         {{"speed", 200}, {"pj_dsl", 1}, {"pj_dsh", 2}}},
        {{"-w", "SDH", "200", "0", "0"},
         {{"words", json::array()}, {"bus_width", 4}},
         {{"speed", 200}, {"pj_dsl", 0}, {"pj_dsh", 0}}},
        {{"-w", "SPI", "100"}, {{"words", json::array()}}, {{"speed", 100}}},
        {{"-o", "667", "-w", "DDR", "img.bin", "1F"},
         {{"words", {"667"}}, {"ddr_speed", 667}},
         {{"length", 31}}},
        {{"-w", "DDR", "img.bin", "100"},
         {{"words", json::array()}, {"ddr_speed", 1066}},
         {{"length", 256}}},
        {{"-o", "800", "-w", "USBD", "writer.bin"},
         {{"words", {"800"}}, {"ddr_speed", 800}},
         json::object()},
    };
    std::vector<std::string> sessions;
    for (const auto& c : cases) {
        // Every word: two cases may end on the same one.
        std::string words;
        for (const auto& word : c.args) {
            words += (words.empty() ? "" : " ") + word;
        }
        SCOPED_TRACE(words);
        std::remove(path("r.jsonl").c_str());
        Words args = {"--all", "--report", "r.jsonl", "--label", "batch 7"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SimResult r = run(script, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const auto report = report_lines(path("r.jsonl"));
        ASSERT_EQ(report.size(), 2u);
        for (const json& line : report) {
            EXPECT_EQ(line["options"], c.options) << line.dump();
            EXPECT_EQ(line["settings"], c.settings) << line.dump();
            EXPECT_EQ(line["host"], host());
            EXPECT_EQ(line["label"], "batch 7");
            EXPECT_EQ(line["session"], report[0]["session"]) << "one session per invocation";
        }
        EXPECT_EQ(line_of(report, "1-1")["serial"], "QV20-0042");
        EXPECT_TRUE(line_of(report, "1-2")["serial"].is_null());
        const std::string session = report[0]["session"];
        EXPECT_EQ(session.size(), 32u);
        EXPECT_EQ(std::find(sessions.begin(), sessions.end(), session), sessions.end())
            << "a new session for every invocation";
        sessions.push_back(session);
    }
    // Without --label the label is null; an existing field keeps its meaning.
    std::remove(path("r.jsonl").c_str());
    const SimResult r = run(script, {"-p", "1-1", "-w", "SPI", "100", "--report", "r.jsonl"});
    EXPECT_EQ(r.status, 0);
    const auto report = report_lines(path("r.jsonl"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_TRUE(report[0]["label"].is_null());
    EXPECT_EQ(report[0]["result"], "pass");
    EXPECT_EQ(report[0]["serial"], "QV20-0042");
}

}  // namespace
