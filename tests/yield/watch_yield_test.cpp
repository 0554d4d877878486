// A day of --watch in small: three boards plugged in one after another at one port of a
// virtual hub, the second failing its run, each appending its line to the results log;
// wendrel-yield reads them as three boards, the failing one named, and with --retest reads the
// third as the second re-tested.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/sim_run.h"

namespace {

using Words = std::vector<std::string>;

class WatchYield : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = qv20test::make_temp_dir();
        qv20test::SimRun watch;
        // One board at 1-1, plugged in three times; its second command is refused, so the
        // second plug-in fails.
        watch.script = R"({"boards":[{"mode":"firmware","command_ack_words":{"1":7},"plug":)" +
                       qv20test::plug_ins(300, 1000, 700, 3) + "}]}";
        watch.workdir = dir_;
        watch.command = {"/bin/sh", "-c",
                         "\"$W\" --watch -w SPI 100 --report watch.jsonl --label batch-7 "
                         ">out.txt 2>err.txt & pid=$!\n"
                         "i=0; until grep -qs 'served 3:' out.txt || [ $i -ge 400 ]; do "
                         "sleep 0.05; i=$((i+1)); done\n"
                         "sleep 0.3; kill -INT $pid; wait $pid; echo $?"};
        watch.env = {{"W", WENDREL_PATH}};
        watch_ = new qv20test::SimResult(qv20test::run_under_sim(watch));
    }
    static void TearDownTestSuite() {
        delete watch_;
        std::filesystem::remove_all(dir_);
    }
    static qv20test::ProcessResult yield(const Words& args) {
        Words argv = {WENDREL_YIELD_PATH, "watch.jsonl"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The times in board names are local: UTC, as the logs write them.
        return qv20test::run_process(argv, dir_, {{"TZ", "UTC"}});
    }

    static std::string dir_;
    static qv20test::SimResult* watch_;
};

std::string WatchYield::dir_;
qv20test::SimResult* WatchYield::watch_ = nullptr;

// "HH:MM" as the names give a run's time.
const std::string CLOCK = "[0-9][0-9]:[0-9][0-9]";

TEST_F(WatchYield, EachPlugInIsABoard) {
    ASSERT_EQ(watch_->out, "1\n") << "one plug-in failed\n"
                                  << qv20test::read_file(dir_ + "/out.txt") << watch_->err;
    const auto r = yield({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "SPI 100: 3 boards (by port and plug-in within a session), 2 passed runs, 1 failed "
              "run\n")
        << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nNo passed run, so failing every cell: batch-7 1-1 \\(plug-in 2, " +
                          CLOCK + "\\)\n")))
        << r.out;
    EXPECT_NE(r.out.find("\n  2/3   2/3 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nPassed on every board: 0 of 96\n"), std::string::npos) << r.out;
    const auto fails = yield({"--fails", "0,0"});
    // The virtual board passes every cell: the failed plug-in alone failed it.
    EXPECT_EQ(fails.out.substr(0, fails.out.find('\n')),
              "SPI 100, row 0, column 0: 1 of 3 boards failed")
        << fails.out;
    EXPECT_NE(fails.out.find("  batch-7 1-1 (plug-in 2) (no passed run)\n"), std::string::npos)
        << fails.out;
}

// The third plug-in came after the second failed at that port: with --retest it is that board
// re-tested, and the count is of two boards.
TEST_F(WatchYield, RetestReadsTheNextPlugInAsTheFailedBoard) {
    const auto r = yield({"--retest"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "SPI 100: 2 boards (by port and plug-in within a session), 2 passed runs, 1 failed "
              "run\n")
        << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out,
        std::regex("\nRe-tested later at its port, counted as one board: batch-7 1-1 \\(plug-in "
                   "2, " +
                   CLOCK + ", re-tested " + CLOCK + "\\)\n")))
        << r.out;
    EXPECT_EQ(r.out.find("No passed run"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nPassed on every board: 96 of 96,"), std::string::npos) << r.out;
}

}  // namespace
