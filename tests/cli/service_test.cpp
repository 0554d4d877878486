// A station that runs all day: SIGTERM and SIGHUP stop a run as Ctrl+C does, a second signal
// ends it at once with every line whole, SIGHUP while serving reopens the rotated log and
// trace, each --all board's line comes as it ends, and a board is claimed before any request.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/station_fixture.h"

namespace {

using qv20test::has_line;
using qv20test::lines_of;
using qv20test::report_lines;
using qv20test::SimResult;

class Service : public qv20test::StationFixture {};

// `count` boards in firmware mode whose progress words come `interval_ms` apart.
std::string slow_boards(int count, int interval_ms) {
    std::string script = R"({"boards":[)";
    for (int i = 0; i < count; ++i) {
        script += std::string(i > 0 ? "," : "") + R"({"mode":"firmware","progress_interval_ms":)" +
                  std::to_string(interval_ms) + "}";
    }
    return script + "]}";
}

int count_ending(const std::string& out, const std::string& end) {
    int count = 0;
    for (const auto& line : lines_of(out)) {
        count += line.size() > end.size() && line.substr(line.size() - end.size()) == end;
    }
    return count;
}

// Ten boards, eight running: each stop signal leaves eight stopped and two not started,
// every line in the report, "Interrupted", and 128 + the signal's number.
TEST_F(Service, TermAndHangupStopARunAsCtrlCDoes) {
    const struct {
        const char* signal;
        int status;
    } cases[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        std::remove(path("r.jsonl").c_str());
        const SimResult r =
            shell(slow_boards(10, 1000),
                  std::string("\"$W\" --all --trace -w SPI 100 --report r.jsonl 2>err.txt &\n"
                              "pid=$!\n"
                              "until [ \"$(grep -c 'request 0xB0' err.txt)\" -ge 8 ]; do\n"
                              "  sleep 0.01\n"
                              "done\n"
                              "kill -") +
                      c.signal +
                      " $pid; wait $pid; status=$?; grep -v '^\\(request\\|bulk\\)' "
                      "err.txt >&2; exit $status");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(count_ending(r.out, "] stopped"), 8) << r.out;
        EXPECT_EQ(count_ending(r.out, "] not started"), 2) << r.out;
        EXPECT_EQ(report_lines(path("r.jsonl")).size(), 10u);
        EXPECT_TRUE(has_line(r.err, "Interrupted")) << r.err;
    }
}

// The first signal waits for the board's next word, up to 0.8 s away; the second ends the
// process at once, and the line already written is whole. (ThreadSanitizer holds a signal back
// while a thread waits in the kernel: there only the lines are checked.)
TEST_F(Service, ASecondSignalEndsAtOnceWithTheLinesWhole) {
    const std::string script =
        R"({"boards":[{"mode":"firmware"},{"mode":"firmware","progress_interval_ms":800,)"
        R"("progress":[0,10,20,30,40,50,60,70,80,90,100]}]})";
    const SimResult r = shell(script,
                              "\"$W\" --all -w SPI 100 --report r.jsonl >out.txt 2>&1 & pid=$!\n"
                              "until [ -s r.jsonl ]; do sleep 0.01; done\n"
                              "kill -TERM $pid; sleep 0.1; start=$(date +%s%N); kill -TERM $pid\n"
                              "wait $pid; status=$?; end=$(date +%s%N)\n"
                              "echo \"ms $(( (end - start) / 1000000 ))\"; exit $status");
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back().rfind("ms ", 0), 0u) << r.out;
#if !defined(__SANITIZE_THREAD__)
    EXPECT_LT(std::stoi(lines.back().substr(3)), 500) << "the second signal ends it at once";
    const std::size_t most_lines = 1;
#else
    const std::size_t most_lines = 2;
#endif
    const std::string log = qv20test::read_file(path("r.jsonl"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const auto report = report_lines(path("r.jsonl"));
    ASSERT_GE(report.size(), 1u) << log;
    EXPECT_LE(report.size(), most_lines) << "the second board's run never ended\n" << log;
    EXPECT_EQ(report[0]["board"], "1-1");
    EXPECT_EQ(report[0]["result"], "pass");
}

// Under --watch, SIGHUP is the rotation's "reopen": the log and the trace moved aside keep
// what came before it and the new files get what came after; SIGTERM then stops the session.
TEST_F(Service, HangupWhileWatchingReopensTheLogAndTheTrace) {
    const std::string script =
        R"({"boards":[{"mode":"firmware"},{"mode":"firmware","plug":[{"at_ms":1500}]}]})";
    const SimResult r = shell(
        script,
        "\"$W\" --watch -w SPI 100 --report r.jsonl --trace=t.txt >out.txt 2>err.txt & pid=$!\n"
        "until grep -q 'served 1:' out.txt; do sleep 0.02; done\n"
        "mv r.jsonl r.jsonl.1; mv t.txt t.txt.1; kill -HUP $pid\n"
        "until grep -q 'served 2:' out.txt; do sleep 0.02; done\n"
        "kill -TERM $pid; wait $pid; status=$?\n"
        "cat out.txt; cat err.txt >&2; exit $status");
    EXPECT_EQ(r.status, 0) << "nothing ran at the stop and both passed\n" << r.out << r.err;
    const auto before = report_lines(path("r.jsonl.1"));
    const auto after = report_lines(path("r.jsonl"));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0]["board"], "1-1");
    EXPECT_EQ(after[0]["board"], "1-2");
    const std::string old_trace = qv20test::read_file(path("t.txt.1"));
    const std::string new_trace = qv20test::read_file(path("t.txt"));
    EXPECT_NE(old_trace.find(" ms 1-1 "), std::string::npos);
    EXPECT_EQ(old_trace.find(" ms 1-2 "), std::string::npos);
    EXPECT_NE(new_trace.find(" ms 1-2 "), std::string::npos);
    EXPECT_EQ(new_trace.find(" ms 1-1 "), std::string::npos);
}

// A report that cannot be written under --watch is said on the plug-in's line and in the
// tally at once, and ends the session with status 1.
TEST_F(Service, AReportThatCannotBeWrittenUnderWatchIsSaidAtOnce) {
    // A report at the file size limit makes every append fail.
    put("r.jsonl", 32768);
    const SimResult r =
        shell(R"({"boards":[{"mode":"firmware"}]})",
              "(trap '' XFSZ; ulimit -f 64; exec \"$W\" --watch -w SPI 100 --report r.jsonl) "
              ">out.txt 2>err.txt &\n"
              "pid=$!; i=0; until grep -qs 'served 1:' out.txt || [ $i -ge 400 ]; do sleep 0.05; "
              "i=$((i+1)); done\n"
              "kill -TERM $pid; wait $pid; status=$?\n"
              "cat out.txt; cat err.txt >&2; exit $status");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "[1-1] pass; report: File too large")) << r.out;
    EXPECT_TRUE(has_line(r.out,
                         "served 1: 1 pass, 0 fail; 0 running; report: File too large "
                         "(1 not written)"))
        << r.out;
    EXPECT_TRUE(has_line(r.err, "cannot write the report 'r.jsonl': File too large")) << r.err;
}

// A board that fails at once has its line and its report line while the other still runs.
TEST_F(Service, EachBoardsLineComesAsItEnds) {
    const std::string script =
        R"({"boards":[{"mode":"firmware","command_ack_words":{"0":7}},)"
        R"({"mode":"firmware","progress_interval_ms":700,"progress":[0,50,100]}]})";
    const SimResult r = shell(script,
                              "\"$W\" --all -w SPI 100 --report r.jsonl >out.txt 2>&1 & pid=$!\n"
                              "until [ -s r.jsonl ]; do sleep 0.01; done\n"
                              "cp out.txt early.txt; cp r.jsonl early.jsonl\n"
                              "wait $pid; status=$?; cat out.txt; exit $status");
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string early = qv20test::read_file(path("early.txt"));
    EXPECT_TRUE(has_line(early, "[1-1] fail: Receive ACK error")) << early;
    EXPECT_EQ(early.find("[1-2] pass"), std::string::npos) << early;
    EXPECT_EQ(report_lines(path("early.jsonl")).size(), 1u);
    const auto report = report_lines(path("r.jsonl"));
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0]["board"], "1-1");
    EXPECT_EQ(report[1]["board"], "1-2");
    EXPECT_LT(report[0]["time"].get<std::string>(), report[1]["time"].get<std::string>())
        << "each line has the time its board ended";
}

// The interface is claimed when the board is opened: before any request of this process, and
// a second process finds the board held and sends it nothing.
TEST_F(Service, TheBoardIsClaimedBeforeAnyRequest) {
    const SimResult r = shell(
        R"({"boards":[{"mode":"firmware","progress_interval_ms":500}]})",
        "\"$W\" --trace -w SPI 100 >one.txt 2>one_err.txt & pid=$!\n"
        "until grep -q 'request 0xB0' one_err.txt; do sleep 0.01; done\n"
        "\"$W\" --all --trace -w SPI 100 >two.txt 2>two_err.txt; two=$?\n"
        "wait $pid; one=$?; cat one.txt two.txt; cat two_err.txt >&2; exit $((one * 10 + two))");
    EXPECT_EQ(r.status, 1) << "the first passes, the second fails\n" << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "Test Pass")) << r.out;
    const auto verdicts = qv20test::verdict_lines(r.out);
    ASSERT_EQ(verdicts.size(), 1u) << r.out;
    EXPECT_EQ(verdicts[0].rfind("[1-1] error: ", 0), 0u) << verdicts[0];
    EXPECT_NE(verdicts[0].find("LIBUSB_ERROR_BUSY"), std::string::npos) << verdicts[0];
    EXPECT_EQ(r.err.find("request 0x"), std::string::npos) << "no request from the second\n"
                                                           << r.err;
    // In the host's log, the first claim comes before the first request.
    std::size_t claim = r.log.size();
    std::size_t control = r.log.size();
    for (std::size_t i = 0; i < r.log.size(); ++i) {
        const auto& line = r.log[i];
        if (claim == r.log.size() && line.value("event", "") == "claim" &&
            line.value("errno", -1) == 0) {
            claim = i;
        }
        if (control == r.log.size() && line.value("kind", "") == "control") {
            control = i;
        }
    }
    ASSERT_LT(control, r.log.size());
    EXPECT_LT(claim, control);
    EXPECT_TRUE(r.of_kind("violation").empty());
}

// --watch for a line: only the ports given with -p are served; a stop with plug-ins still
// waiting for a worker gives each its "not started" line and report line.
TEST_F(Service, WatchServesItsPortsAndAStopLeavesTheWaitingNotStarted) {
    const SimResult ports = shell(R"({"boards":[{"mode":"firmware"},{"mode":"firmware"},)"
                                  R"({"mode":"firmware","plug":[{"at_ms":600}]}]})",
                                  "\"$W\" --watch -p 1-2 -p 1-3 -w SPI 100 >out.txt 2>&1 & pid=$!\n"
                                  "until grep -q 'served 2:' out.txt; do sleep 0.02; done\n"
                                  "sleep 0.5; kill -TERM $pid; wait $pid; status=$?\n"
                                  "cat out.txt; exit $status");
    EXPECT_EQ(ports.status, 0) << ports.out;
    std::vector<std::string> verdicts = qv20test::verdict_lines(ports.out);
    std::sort(verdicts.begin(), verdicts.end());
    EXPECT_EQ(verdicts, (std::vector<std::string>{"[1-2] pass", "[1-3] pass"})) << ports.out;
    EXPECT_TRUE(qv20test::events(ports, 0).empty()) << "1-1 is not opened";

    const SimResult r = shell(slow_boards(10, 600),
                              "\"$W\" --watch -w SPI 100 --report r.jsonl --trace 2>err.txt "
                              ">out.txt & pid=$!\n"
                              "until [ \"$(grep -c 'request 0xB0' err.txt)\" -ge 8 ]; do\n"
                              "  sleep 0.01\n"
                              "done\n"
                              "kill -TERM $pid; wait $pid; status=$?; cat out.txt; exit $status");
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_EQ(count_ending(r.out, "] stopped"), 8) << r.out;
    EXPECT_EQ(count_ending(r.out, "] not started"), 2) << r.out;
    const auto report = report_lines(path("r.jsonl"));
    ASSERT_EQ(report.size(), 10u);
    int not_started = 0;
    for (const auto& line : report) {
        if (line["result"] == "not started") {
            ++not_started;
            EXPECT_EQ(line["operation"], "SPI");
            EXPECT_EQ(line["arguments"], nlohmann::json::array({"100"}));
            EXPECT_EQ(line["plug"], 1);
        }
    }
    EXPECT_EQ(not_started, 2);
}

// --wait --all --settle: the run starts once no board came for the seconds given, with every
// board of a hub being filled; without it, at the first board.
TEST_F(Service, SettleWaitsUntilTheHubIsFilled) {
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    const std::string script =
        R"({"boards":[{"mode":"firmware","plug":[{"at_ms":300}]},)"
        R"({"mode":"firmware","plug":[{"at_ms":1000}]},{"mode":"firmware","plug":[{"at_ms":1700}]}]})";
    const SimResult settled = run(script, {"--wait", "--all", "--settle", "1", "-w", "SPI", "100"});
    EXPECT_EQ(settled.status, 0) << settled.out << settled.err;
    std::vector<std::string> verdicts = qv20test::verdict_lines(settled.out);
    std::sort(verdicts.begin(), verdicts.end());
    EXPECT_EQ(verdicts, (std::vector<std::string>{"[1-1] pass", "[1-2] pass", "[1-3] pass"}))
        << settled.out;
    EXPECT_NE(settled.err.find("waiting until no board comes for 1 s (Ctrl+C to stop)\n3 boards "
                               "on the bus\n"),
              std::string::npos)
        << settled.err;
    const SimResult first = run(script, {"--wait", "--all", "-w", "SPI", "100"});
    EXPECT_EQ(qv20test::verdict_lines(first.out), (std::vector<std::string>{"[1-1] pass"}))
        << first.out;
}

// An idle --watch says it is alive: the tally line once a minute with --heartbeat 1.
TEST_F(Service, AnIdleWatchSaysItIsAliveEachHeartbeat) {
    const SimResult r = shell(R"({"boards":[{"mode":"firmware"}]})",
                              "\"$W\" --watch --heartbeat 1 -w SPI 100 >out.txt 2>&1 & pid=$!\n"
                              "sleep 62; kill -TERM $pid; wait $pid; status=$?\n"
                              "cat out.txt; exit $status");
    EXPECT_EQ(r.status, 0) << r.out;
    int tallies = 0;
    for (const auto& line : lines_of(r.out)) {
        tallies += line == "served 1: 1 pass, 0 fail; 0 running";
    }
    EXPECT_EQ(tallies, 2) << "after the plug-in, then a minute later\n" << r.out;
}

// The results of each port's plug-ins, "operation result" in order.
std::map<std::string, std::vector<std::string>> results_by_board(const std::string& file) {
    std::map<std::string, std::vector<std::string>> results;
    for (const auto& line : report_lines(file)) {
        std::string text =
            line["operation"].get<std::string>() + " " + line["result"].get<std::string>();
        if (line.contains("plug")) {
            text += " " + std::to_string(line["plug"].get<int>());
        }
        results[line["board"]].push_back(text);
    }
    return results;
}

// A board swapped at its port during the second after its attach is not the one attached: the
// action does not run on it, and it is a plug-in of its own, attached and served.
TEST_F(Service, ABoardSwappedAfterItsAttachIsAPlugInOfItsOwn) {
    put("enc_qv20_mirlo_init.bin", 16);
    put("mirlo_ddr.bin", 5000);
    const std::string script =
        R"({"boards":[{"plug":[{"at_ms":300},{"at_ms":1000,"out":true},{"at_ms":1100}]}]})";
    const SimResult r =
        shell(script,
              "\"$W\" --watch -a enc_qv20_mirlo_init.bin -w SPI 100 --report r.jsonl "
              ">out.txt 2>&1 & pid=$!\n"
              "until grep -q 'served 2:' out.txt; do sleep 0.02; done\n"
              "kill -TERM $pid; wait $pid; status=$?; cat out.txt; exit $status");
    EXPECT_EQ(r.status, 1) << "the first plug-in's action did not pass\n" << r.out;
    EXPECT_EQ(qv20test::verdict_lines(r.out),
              (std::vector<std::string>{
                  "[1-1] error: No board at 1-1: the board served there has left", "[1-1] pass"}))
        << r.out;
    using V = std::vector<std::string>;
    EXPECT_EQ(results_by_board(path("r.jsonl")),
              (std::map<std::string, V>{
                  {"1-1", V{"attach pass 1", "SPI error 1", "attach pass 2", "SPI pass 2"}}}));
}

// --all -a ... -w: a board whose attach failed keeps only itself from the action; it gets a
// "not started" line for it, and the others are served.
TEST_F(Service, WithAllTheBoardsWhoseAttachPassedGoOnToTheAction) {
    put("enc_qv20_mirlo_init.bin", 16);
    put("mirlo_ddr.bin", 5000);
    const SimResult r =
        run(R"({"boards":[{},{"faults":[{"at":1,"kind":"stall"}]},{}]})",
            {"--all", "-a", "enc_qv20_mirlo_init.bin", "-w", "SPI", "100", "--report", "r.jsonl"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "Failed to attach 1 device(s)")) << r.out;
    EXPECT_TRUE(has_line(r.out, "Successfully programmed 2 device(s)")) << r.out;
    EXPECT_TRUE(has_line(r.out, "[1-2] not started")) << r.out;
    using V = std::vector<std::string>;
    EXPECT_EQ(results_by_board(path("r.jsonl")),
              (std::map<std::string, V>{{"1-1", V{"attach pass", "SPI pass"}},
                                        {"1-2", V{"attach error", "SPI not started"}},
                                        {"1-3", V{"attach pass", "SPI pass"}}}));
    EXPECT_TRUE(r.transfers(0).size() > r.transfers(1).size()) << "1-2 was sent no SPI run";
}

}  // namespace
