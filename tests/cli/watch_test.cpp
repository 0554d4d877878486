// --watch: boards plugged in and pulled out on a virtual hub, each plug-in served once, its
// verdict and report line as it ends, the tally, and the status after Ctrl+C.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/station_fixture.h"
#include "tests/support/sim_run.h"

namespace {

using qv20test::lines_of;
using qv20test::plug_ins;
using qv20test::SimResult;

class Watch : public qv20test::StationFixture {
  protected:
    // wendrel --watch with `args` until the tally has counted `served` plug-ins (or twenty
    // seconds went by), then Ctrl+C; standard output on the result's out, error on err.
    SimResult watch(const std::string& script, const std::string& args, int served,
                    const char* stop_at = nullptr) {
        const std::string until =
            stop_at != nullptr ? stop_at : "served " + std::to_string(served) + ":";
        return shell(script, "\"$W\" --watch " + args +
                                 " >out.txt 2>err.txt & pid=$!\n"
                                 "i=0; until grep -qs -- '" +
                                 until +
                                 "' out.txt err.txt || [ $i -ge 400 ]; do sleep 0.05; "
                                 "i=$((i+1)); done\n"
                                 "sleep 0.3; kill -INT $pid; wait $pid; status=$?\n"
                                 "cat out.txt; cat err.txt >&2; exit $status\n");
    }
};

// The verdict words of each port's plug-ins, in order.
std::map<std::string, std::vector<std::string>> verdicts(const std::string& out) {
    // Group 1 is the port and group 2 the verdict word; the reason after the colon is optional.
    // regex_match wants the whole line, so "[1-2] fail: Receive ACK error" adds "fail" to 1-2
    // while other lines are passed over.
    const std::regex verdict(R"(\[(1-[0-9.]+)\] (pass|fail|error|not started)(: .*)?)");
    std::map<std::string, std::vector<std::string>> by_port;
    for (const auto& line : lines_of(out)) {
        std::smatch m;
        if (std::regex_match(line, m, verdict)) {
            by_port[m[1]].push_back(m[2]);
        }
    }
    return by_port;
}

// Each tally replaces the one before it; without any, the result is empty and the comparison
// fails.
std::string last_tally(const std::string& out) {
    std::string last;
    for (const auto& line : lines_of(out)) {
        if (line.rfind("served ", 0) == 0) {
            last = line;
        }
    }
    return last;
}

TEST_F(Watch, EachPlugInIsServedOnceWithItsVerdictReportLineAndTally) {
    // 20 plug-ins on four ports. 1-1 stays on the hub; 1-2 comes seven times and its second and
    // fifth commands fail; 1-3 is pulled out in the middle of its first run and comes three more
    // times; 1-4 comes eight times.
    const std::string script =
        R"({"boards":[{"mode":"firmware"},)"
        R"({"mode":"firmware","command_ack_words":{"1":7,"4":7},"plug":)" +
        plug_ins(300, 1000, 700, 7) +
        R"(},{"mode":"firmware","progress_interval_ms":100,"progress":[0,10,20,30,40,50,60,70,80,90,100],)"
        R"("plug":[{"at_ms":500},{"at_ms":900,"out":true},{"at_ms":1600},{"at_ms":3300,"out":true},)"
        R"({"at_ms":3600},{"at_ms":5300,"out":true},{"at_ms":5600}]},)"
        R"({"mode":"firmware","plug":)" +
        plug_ins(700, 1000, 700, 8) + "}]}";
    const SimResult r = watch(script, "-w SPI 100 --report log.jsonl", 20);
    EXPECT_EQ(r.status, 1) << "nothing running at the stop, and three plug-ins failed\n" << r.err;
    using V = std::vector<std::string>;
    EXPECT_EQ(verdicts(r.out),
              (std::map<std::string, V>{
                  {"1-1", V{"pass"}},
                  {"1-2", V{"pass", "fail", "pass", "pass", "fail", "pass", "pass"}},
                  {"1-3", V{"error", "pass", "pass", "pass"}},
                  {"1-4", V(8, "pass")}}))
        << r.out;
    EXPECT_EQ(last_tally(r.out), "served 20: 17 pass, 3 fail; 0 running") << r.out;
    EXPECT_TRUE(qv20test::has_line(r.out, "[1-2] fail: Receive ACK error")) << r.out;

    std::map<std::string, std::vector<int>> plugs;
    for (const auto& line : qv20test::report_lines(path("log.jsonl"))) {
        plugs[line["board"]].push_back(line["plug"]);
    }
    EXPECT_EQ(plugs, (std::map<std::string, std::vector<int>>{{"1-1", {1}},
                                                              {"1-2", {1, 2, 3, 4, 5, 6, 7}},
                                                              {"1-3", {1, 2, 3, 4}},
                                                              {"1-4", {1, 2, 3, 4, 5, 6, 7, 8}}}));
    EXPECT_TRUE(r.of_kind("violation").empty());
}

TEST_F(Watch, APlugInWhoseBoardCannotBeOpenedHasItsErrorAndReportLine) {
    const SimResult r = watch(R"({"boards":[{"mode":"firmware","busy":true},{"mode":"firmware"}]})",
                              "-w SPI 100 --report log.jsonl", 2);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    using V = std::vector<std::string>;
    EXPECT_EQ(verdicts(r.out), (std::map<std::string, V>{{"1-1", V{"error"}}, {"1-2", V{"pass"}}}))
        << r.out;
    std::map<std::string, std::string> results;
    for (const auto& line : qv20test::report_lines(path("log.jsonl"))) {
        results[line["board"]] = line["result"];
        if (line["board"] == "1-1") {
            EXPECT_EQ(line["plug"], 1);
            EXPECT_NE(line["message"].get<std::string>().find("LIBUSB_ERROR_BUSY"),
                      std::string::npos)
                << line.dump();
        }
    }
    EXPECT_EQ(results, (std::map<std::string, std::string>{{"1-1", "error"}, {"1-2", "pass"}}));
}

TEST_F(Watch, CtrlCWithNothingRunningEndsWithZeroWhenEveryPlugInPassed) {
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    const SimResult r =
        watch(R"({"boards":[{"mode":"firmware"},{"mode":"firmware","plug":[{"at_ms":400}]}]})",
              "-w SPI 100", 2);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(last_tally(r.out), "served 2: 2 pass, 0 fail; 0 running");
    EXPECT_EQ(r.err.rfind("watching for boards (Ctrl+C to stop)\n", 0), 0u) << r.err;
    // Each plug-in's lines carry its board's label, from the operation (the form's line, the
    // summary) as from the board's job (the verdict).
    for (const std::string board : {"1-1", "1-2"}) {
        for (const std::string line : {"SPI", "Test Pass", "Successfully programmed 1 device(s)"}) {
            EXPECT_TRUE(qv20test::has_line(r.out, "[" + board + "] " + line)) << line << r.out;
        }
    }
}

TEST_F(Watch, CtrlCStopsARunningBoardAsWithoutWatch) {
    const SimResult r = watch(
        R"({"boards":[{"mode":"firmware","progress_interval_ms":300,"progress":[0,10,20,30,40,50,60,70,80,90,100]}]})",
        "-w SPI 100", 0, "%|");
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    // A stopped board gave no verdict: it counts neither way.
    EXPECT_TRUE(qv20test::has_line(r.out, "[1-1] stopped")) << r.out;
    EXPECT_EQ(last_tally(r.out), "served 0: 0 pass, 0 fail; 0 running");
    ASSERT_GE(r.err.size(), 12u);
    EXPECT_EQ(r.err.substr(r.err.size() - 12), "Interrupted\n");
    const auto names = qv20test::events(r, 0);
    EXPECT_EQ(names.back(), "close");
}

TEST_F(Watch, AWriterThatComesBackDuringItsOwnRunIsNoNewPlugIn) {
    put("writer.bin", 100);
    put("trovik.bin", 100);
    const SimResult r = watch(R"({"boards":[{"mode":"firmware"}]})", "-w USBD writer.bin", 1);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto names = qv20test::events(r, 0);
    // This checks the test's own premise: had the board not arrived again, a single verdict would
    // prove nothing.
    EXPECT_NE(std::find(names.begin(), names.end(), "arrive"), names.end()) << "it came back";
    using V = std::vector<std::string>;
    // A return taken for a new plug-in would add a second verdict to 1-1.
    EXPECT_EQ(verdicts(r.out), (std::map<std::string, V>{{"1-1", V{"pass"}}})) << r.out;
}

}  // namespace
