// The virtual board served to a real libusb: qv20-sim runs the raw client sim_client and the
// tests read what the client saw, the sim's exit status and its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/sim_run.h"

namespace {

using qv20test::SimResult;

class Sim : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = qv20test::make_temp_dir("qv20-sim-test"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // sim_args go before "--", client_args after it; COMMAND is sim_client unless given.
    SimResult run(const std::string& script, std::vector<std::string> sim_args,
                  std::vector<std::string> client_args, bool use_client = true) {
        qv20test::SimRun sim;
        sim.script = script;
        sim.workdir = dir_;
        sim.extra_sim_args = std::move(sim_args);
        if (use_client) {
            sim.command.push_back(CLIENT_PATH);
        }
        sim.command.insert(sim.command.end(), client_args.begin(), client_args.end());
        return qv20test::run_under_sim(sim);
    }

    static const nlohmann::json* transfer(const SimResult& r, int seq) {
        for (const auto& rec : r.log) {
            if (rec.value("seq", 0) == seq) {
                return &rec;
            }
        }
        return nullptr;
    }

    std::string dir_;
};

TEST_F(Sim, BoardsAreListedInLibusbOrder) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "0\n"}, {1, "1\n1-1 2\n"}, {3, "3\n1-3 4\n1-2 3\n1-1 2\n"}};
    for (const auto& [boards, listing] : cases) {
        const SimResult r = run("", {"--boards", std::to_string(boards)}, {"list"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, listing) << boards << " boards";
    }
}

TEST_F(Sim, AttachExchangeIsServedAndLogged) {
    const std::string chunk(2 * 4096, 'a');
    const SimResult r = run("", {},
                            {"steps", "w:0400000000000328", "w:11223344", "i:4", "i:4",
                             "w:0010010000000028", "w:" + chunk, "i:4", "w:ab"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "w ok\nw ok\ni ok 04000000\ni ok aa55aa55\nw ok\nw ok\ni ok 00100000\nw ok\n");
    ASSERT_NE(transfer(r, 1), nullptr);
    EXPECT_EQ(transfer(r, 1)->dump(),
              R"({"board":0,"index":8,"kind":"control","length":0,"port":"1-1","request":160,)"
              R"("request_type":64,"result":"ok","seq":1,"value":18})");
    EXPECT_EQ(transfer(r, 2)->at("data"), "0400000000000328");
    EXPECT_EQ(transfer(r, 6)->at("data"), "aa55aa55");
    const auto& summary = r.log.back();
    EXPECT_EQ(summary.at("kind"), "summary");
    EXPECT_EQ(summary.at("transfers"), 13);
    EXPECT_EQ(summary.at("ioctls").at("SUBMITURB"), 13);
    EXPECT_LE(summary.at("ioctls").at("REAPURBNDELAY"), 13 * 3);  // no spinning on reaps
}

TEST_F(Sim, SilentBoardTimesOutWithoutSpinning) {
    const SimResult r =
        run(R"({"boards":[{"mode":"firmware","faults":[{"at":1,"kind":"silence"}]}]})", {},
            {"steps", "i:4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "i LIBUSB_ERROR_TIMEOUT\n");
    EXPECT_GE(r.seconds, 1.0);
    // Spinning on the reap would cost most of the second; start-up alone stays well below this,
    // also in a sanitizer build on a loaded machine.
    EXPECT_LT(r.cpu_seconds, 0.6);
    EXPECT_EQ(transfer(r, 1)->at("result"), "timeout");
    EXPECT_LE(r.log.back().at("ioctls").at("REAPURBNDELAY"), 5);
}

// Each board's delay runs on a timer of its own: two boards answering after 700 ms each serve
// two clients at once in under the 1400 ms that a serial host would need.
TEST_F(Sim, BoardsAnswerInParallel) {
    const std::string client = CLIENT_PATH;
    const std::string steps = " steps c:B0:0:0 w:" + std::string(48, '0') + " i:4";
    const SimResult r =
        run(R"({"boards":[{"mode":"firmware","reply_delay_ms":700},
                          {"mode":"firmware","reply_delay_ms":700}]})",
            {},
            {"/bin/sh", "-c",
             "SIM_BOARD=0 " + client + steps + " & SIM_BOARD=1 " + client + steps + "; wait"},
            false);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream text(r.out);
    std::multiset<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.insert(line);
    }
    EXPECT_EQ(lines, (std::multiset<std::string>{"c ok", "c ok", "w ok", "w ok", "i ok aa55aa55",
                                                 "i ok aa55aa55"}));
    EXPECT_GE(r.seconds, 0.7);
    EXPECT_LT(r.seconds, 1.35);
}

// umockdev serves the ioctls on its own thread while the reply timers and the client polling
// run on the main loop. Two clients hammering two boards whose replies come from timers, one
// board leaving half-way (its node moves to the old ones while the poll walks them), used to
// corrupt a board's queues now and then and crash the host.
TEST_F(Sim, TimersAndIoctlsOfTwoBoardsNeverRace) {
    const std::string client = CLIENT_PATH;
    for (int round = 0; round < 3; ++round) {
        const SimResult r = run(
            R"({"boards":[{"mode":"firmware","reply_delay_ms":1},
                              {"mode":"firmware","reply_delay_ms":1,
                               "faults":[{"at":301,"kind":"disconnect"}]}]})",
            {},
            {"/bin/sh", "-c",
             "SIM_BOARD=0 " + client + " bench 300 & SIM_BOARD=1 " + client + " bench 300; wait"},
            false);
        ASSERT_EQ(r.status, 0) << "round " << round << ": " << r.err;
        EXPECT_NE(r.out.find("300 round trips in"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("round 98 failed"), std::string::npos) << r.out;
    }
}

TEST_F(Sim, ScriptedFaultsReachTheHostAsLibusbErrors) {
    const SimResult r =
        run(R"({"boards":[{"mode":"firmware","faults":[{"at":2,"kind":"stall"},
                                     {"at":4,"kind":"disconnect"}]}]})",
            {}, {"steps", "c:B0:5:0", "c:A0:12:80", "c:A0:12:80", "c:B0:0:0", "c:B0:0:0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "c ok\nc LIBUSB_ERROR_PIPE\nc ok\nc LIBUSB_ERROR_NO_DEVICE\nc LIBUSB_ERROR_NO_DEVICE\n");
}

TEST_F(Sim, SecondOpenFileCannotClaimOrConfigure) {
    const SimResult r = run("", {}, {"claim2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "second claim LIBUSB_ERROR_BUSY\nsecond set_configuration LIBUSB_ERROR_BUSY\n"
              "after close LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED\n");
}

TEST_F(Sim, WriterComesBackAsANewDevice) {
    const SimResult r =
        run(R"({"boards":[{"mode":"firmware","reenumerate_delay_ms":200}]})", {}, {"reenum"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("c LIBUSB_ERROR_NO_DEVICE\nback after"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("as devnum 3"), std::string::npos) << r.out;
    std::vector<std::string> events;
    for (const auto& rec : r.log) {
        if (rec.value("kind", "") == "event" &&
            (rec.at("event") == "leave" || rec.at("event") == "arrive")) {
            events.push_back(rec.at("event"));
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"leave", "arrive"}));
}

// Each listing is a fresh libusb context, as a host that looks at the bus again makes one.
TEST_F(Sim, BoardsArePluggedInAndPulledOutOnTheirScript) {
    const std::string script =
        R"({"boards":[{},{"port":"1-3","plug":[{"at_ms":400},{"at_ms":1200,"out":true},{"at_ms":1800}]}]})";
    const std::string client = CLIENT_PATH;
    const std::string listings = "\"" + client + "\" list; sleep 0.8; \"" + client +
                                 "\" list; sleep 0.7; \"" + client + "\" list; sleep 0.8; \"" +
                                 client + "\" list";
    const SimResult r = run(script, {}, {"/bin/sh", "-c", listings}, false);
    EXPECT_EQ(r.status, 0) << r.err;
    // Not there yet; plugged in; pulled out; plugged in again as a new device.
    EXPECT_EQ(r.out, "1\n1-1 2\n2\n1-3 3\n1-1 2\n1\n1-1 2\n2\n1-3 4\n1-1 2\n") << r.err;
    std::vector<std::string> events;
    for (const auto& rec : r.log) {
        if (rec.value("kind", "") == "event" && rec.value("board", -1) == 1 &&
            rec.at("event") != "first_transfer") {
            events.push_back(rec.at("event"));
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"plug_in", "pull_out", "leave", "plug_in"}));
}

// A station plugs boards in all day: device numbers go round the bus as the kernel's do and
// come back, and a board plugged in after the round is listed at its number.
TEST_F(Sim, DeviceNumbersGoRoundTheBusAndComeBack) {
    constexpr int PLUG_INS = 140;
    const std::string client = CLIENT_PATH;
    const SimResult r =
        run(R"({"boards":[{"plug":)" + qv20test::plug_ins(10, 20, 10, PLUG_INS) + "}]}", {},
            {"/bin/sh", "-c", "sleep 3.2; \"" + client + "\" list"}, false);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> numbers;
    for (const auto& rec : r.log) {
        if (rec.value("kind", "") == "event" && rec.at("event") == "plug_in") {
            numbers.push_back(rec.at("devnum"));
        }
    }
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(PLUG_INS)) << r.err;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // 2 to 127, one after the other; the one after 127 is 2 again.
        EXPECT_EQ(numbers[i], 2 + static_cast<int>(i) % 126) << "plug-in " << i;
    }
    EXPECT_EQ(r.out, "1\n1-1 " + std::to_string(numbers.back()) + "\n") << r.err;
}

TEST_F(Sim, PlugEventsOutOfTurnAreRefused) {
    for (const std::string plug :
         {R"([{"at_ms":5},{"at_ms":9}])", R"([{"at_ms":9},{"at_ms":5,"out":true}])",
          R"([{"out":true}])", R"([])", R"([{"at_ms":1,"in":true}])"}) {
        const SimResult r = run(R"({"boards":[{"plug":)" + plug + "}]}", {}, {"list"});
        EXPECT_EQ(r.status, 2) << plug;
        EXPECT_EQ(r.err.rfind("qv20-sim: ", 0), 0u) << r.err;
    }
}

TEST_F(Sim, ScriptNotFollowedExits125) {
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {R"({"boards":[{"faults":[{"at":5,"kind":"stall"}]}]})", {"list"}},
        {"", {"steps", "o:00"}},
        {R"({"boards":[{"mode":"firmware","command_ack_words":{"0":0}}]})", {"steps", "c:B0:1:0"}}};
    for (const auto& [script, args] : cases) {
        const SimResult r = run(script, {}, args);
        EXPECT_EQ(r.status, 125) << script;
        EXPECT_EQ(r.err.rfind("qv20-sim: ", 0), 0u) << r.err;
    }
}

TEST_F(Sim, ScriptTypoIsRefusedBeforeTheCommandRuns) {
    const SimResult r = run(R"({"boards":[{"reply_dealy_ms":5}]})", {}, {"list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown key \"reply_dealy_ms\""), std::string::npos);
}

TEST_F(Sim, WatchdogKillsAHungCommand) {
    const SimResult r = run("", {"--watchdog", "1"}, {"/bin/sleep", "30"}, false);
    EXPECT_EQ(r.status, 124);
    EXPECT_LT(r.seconds, 5.0);
    EXPECT_NE(r.err.find("qv20-sim: watchdog: /bin/sleep still running after 1 s, killed"),
              std::string::npos);
}

// A test reads the log back, so a log cut short must not pass for a whole one.
TEST_F(Sim, LogThatCannotBeWrittenFailsTheRun) {
    qv20test::SimRun sim;
    sim.script.clear();
    sim.log = false;
    sim.extra_sim_args = {"--log", "/dev/full"};
    sim.command = {"/bin/sh", "-c", "exit 0"};
    const SimResult r = qv20test::run_under_sim(sim);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("qv20-sim: cannot write /dev/full"), std::string::npos) << r.err;
}

TEST_F(Sim, CommandStatusIsPassedOn) {
    const SimResult r = run("", {}, {"/bin/sh", "-c", "exit 7"}, false);
    EXPECT_EQ(r.status, 7);
}

}  // namespace
