// The virtual board served to a real libusb: qv20-sim runs the raw client sim_client and the
// tests read what the client saw, the sim's exit status and its log.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

struct SimRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<nlohmann::json> log;
    double cpu_s = 0;
    double wall_s = 0;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Sim : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv20-sim-test.XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override {
        for (const char* f : {"/script.json", "/log.jsonl", "/out", "/err"}) {
            std::remove((dir_ + f).c_str());
        }
        rmdir(dir_.c_str());
    }

    // sim_args go before "--", client_args after it; COMMAND is sim_client unless given.
    SimRun run(const std::string& script, std::vector<std::string> sim_args,
               std::vector<std::string> client_args, bool use_client = true) {
        std::vector<std::string> argv = {SIM_PATH, "--log", dir_ + "/log.jsonl"};
        if (!script.empty()) {
            std::ofstream(dir_ + "/script.json") << script;
            argv.insert(argv.end(), {"--script", dir_ + "/script.json"});
        }
        argv.insert(argv.end(), sim_args.begin(), sim_args.end());
        argv.push_back("--");
        if (use_client) {
            argv.push_back(CLIENT_PATH);
        }
        argv.insert(argv.end(), client_args.begin(), client_args.end());
        return execute(argv);
    }

    SimRun execute(const std::vector<std::string>& argv) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid < 0) {
            ADD_FAILURE() << "fork failed: " << std::strerror(errno);
            return {};
        }
        if (pid == 0) {
            if (std::freopen((dir_ + "/out").c_str(), "w", stdout) == nullptr ||
                std::freopen((dir_ + "/err").c_str(), "w", stderr) == nullptr) {
                _exit(126);
            }
            std::vector<char*> args;
            for (const auto& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        SimRun r;
        int status = 0;
        rusage usage{};
        while (wait4(pid, &status, 0, &usage) < 0) {
            if (errno != EINTR) {
                ADD_FAILURE() << "wait4 failed: " << std::strerror(errno);
                return {};
            }
        }
        r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // CPU time of the sim and of the client it waited for.
        r.cpu_s = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                  usage.ru_stime.tv_usec / 1e6;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ + "/out");
        r.err = slurp(dir_ + "/err");
        std::istringstream lines(slurp(dir_ + "/log.jsonl"));
        for (std::string line; std::getline(lines, line);) {
            r.log.push_back(nlohmann::json::parse(line));
        }
        return r;
    }

    static const nlohmann::json* transfer(const SimRun& r, int seq) {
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
        const SimRun r = run("", {"--boards", std::to_string(boards)}, {"list"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, listing) << boards << " boards";
    }
}

TEST_F(Sim, AttachExchangeIsServedAndLogged) {
    const std::string chunk(2 * 4096, 'a');
    const SimRun r = run("", {},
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
    const SimRun r = run(R"({"boards":[{"mode":"firmware","faults":[{"at":1,"kind":"silence"}]}]})",
                         {}, {"steps", "i:4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "i LIBUSB_ERROR_TIMEOUT\n");
    EXPECT_GE(r.wall_s, 1.0);
    // Spinning on the reap would cost most of the second; start-up alone stays well below this,
    // also in a sanitizer build on a loaded machine.
    EXPECT_LT(r.cpu_s, 0.6);
    EXPECT_EQ(transfer(r, 1)->at("result"), "timeout");
    EXPECT_LE(r.log.back().at("ioctls").at("REAPURBNDELAY"), 5);
}

// Each board's delay runs on a timer of its own: two boards answering after 700 ms each serve
// two clients at once in under the 1400 ms that a serial host would need.
TEST_F(Sim, BoardsAnswerInParallel) {
    const std::string client = CLIENT_PATH;
    const std::string steps = " steps c:B0:0:0 w:" + std::string(48, '0') + " i:4";
    const SimRun r =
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
    EXPECT_GE(r.wall_s, 0.7);
    EXPECT_LT(r.wall_s, 1.35);
}

// umockdev serves the ioctls on its own thread while the reply timers and the client polling
// run on the main loop. Two clients hammering two boards whose replies come from timers, one
// board leaving half-way (its node moves to the old ones while the poll walks them), used to
// corrupt a board's queues now and then and crash the host.
TEST_F(Sim, TimersAndIoctlsOfTwoBoardsNeverRace) {
    const std::string client = CLIENT_PATH;
    for (int round = 0; round < 3; ++round) {
        const SimRun r = run(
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
    const SimRun r =
        run(R"({"boards":[{"mode":"firmware","faults":[{"at":2,"kind":"stall"},
                                     {"at":4,"kind":"disconnect"}]}]})",
            {}, {"steps", "c:B0:5:0", "c:A0:12:80", "c:A0:12:80", "c:B0:0:0", "c:B0:0:0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "c ok\nc LIBUSB_ERROR_PIPE\nc ok\nc LIBUSB_ERROR_NO_DEVICE\nc LIBUSB_ERROR_NO_DEVICE\n");
}

TEST_F(Sim, SecondOpenFileCannotClaimOrConfigure) {
    const SimRun r = run("", {}, {"claim2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "second claim LIBUSB_ERROR_BUSY\nsecond set_configuration LIBUSB_ERROR_BUSY\n"
              "after close LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED\n");
}

TEST_F(Sim, WriterComesBackAsANewDevice) {
    const SimRun r =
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

TEST_F(Sim, ScriptNotFollowedExits125) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {R"({"boards":[{"faults":[{"at":5,"kind":"stall"}]}]})", {"list"}},
        {"", {"steps", "o:00"}},
        {R"({"boards":[{"mode":"firmware","command_ack_words":{"0":0}}]})", {"steps", "c:B0:1:0"}}};
    for (const auto& [script, args] : cases) {
        const SimRun r = run(script, {}, args);
        EXPECT_EQ(r.status, 125) << script;
        EXPECT_EQ(r.err.rfind("qv20-sim: ", 0), 0u) << r.err;
    }
}

TEST_F(Sim, ScriptTypoIsRefusedBeforeTheCommandRuns) {
    const SimRun r = run(R"({"boards":[{"reply_dealy_ms":5}]})", {}, {"list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown key \"reply_dealy_ms\""), std::string::npos);
}

TEST_F(Sim, WatchdogKillsAHungCommand) {
    const SimRun r = run("", {"--watchdog", "1"}, {"/bin/sleep", "30"}, false);
    EXPECT_EQ(r.status, 124);
    EXPECT_LT(r.wall_s, 5.0);
    EXPECT_NE(r.err.find("qv20-sim: watchdog: /bin/sleep still running after 1 s, killed"),
              std::string::npos);
}

// A test reads the log back, so a log cut short must not pass for a whole one.
TEST_F(Sim, LogThatCannotBeWrittenFailsTheRun) {
    const SimRun r = execute({SIM_PATH, "--log", "/dev/full", "--", "/bin/sh", "-c", "exit 0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("qv20-sim: cannot write /dev/full"), std::string::npos) << r.err;
}

TEST_F(Sim, CommandStatusIsPassedOn) {
    const SimRun r = run("", {}, {"/bin/sh", "-c", "exit 7"}, false);
    EXPECT_EQ(r.status, 7);
}

}  // namespace
