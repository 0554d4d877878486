// The station's systemd unit: its command line, taken from the unit and its /etc/default file,
// run as the service manager would run it (the state directory as working directory, its
// umask, a notify socket and a watchdog, output to no terminal), with boards plugged in, a
// rotation by SIGHUP and a stop by SIGTERM; and the unit checked by systemd-analyze where
// that can be had.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/station_fixture.h"

namespace {

using qv20test::lines_of;
using qv20test::report_lines;
using qv20test::SimResult;

// The unit's "Key=value" lines (the last of each key).
std::map<std::string, std::string> unit_keys(const std::string& text) {
    std::map<std::string, std::string> keys;
    for (const auto& line : lines_of(text)) {
        const auto eq = line.find('=');
        if (!line.empty() && line[0] != '#' && line[0] != '[' && eq != std::string::npos) {
            keys[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return keys;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The notify socket of a service manager: every message that came, in order.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ =
            fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        ::unlink(path_.c_str());
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool bound() const { return bound_; }
    std::vector<std::string> messages() const {
        std::vector<std::string> all;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
            all.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

class StationUnit : public qv20test::StationFixture {
  protected:
    std::string unit_ = qv20test::read_file(QV20_STATION_UNIT);
    std::string defaults_ = qv20test::read_file(QV20_STATION_DEFAULTS);
};

// The words of WENDREL_ARGS in the /etc/default file, split at white space as systemd does.
std::vector<std::string> station_words(const std::string& defaults, const std::string& state) {
    std::string value;
    for (const auto& line : lines_of(defaults)) {
        if (line.rfind("WENDREL_ARGS=", 0) == 0) {
            value = line.substr(13);
        }
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    std::istringstream in(replaced(value, "/var/lib/wendrel", state));
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::string sh_word(const std::string& word) {
    return "'" + replaced(word, "'", "'\\''") + "'";
}

TEST_F(StationUnit, TheUnitsCommandLineServesRotatesAndStopsWithEveryLine) {
    const auto keys = unit_keys(unit_);
    ASSERT_EQ(keys.at("Type"), "notify");
    ASSERT_EQ(keys.at("EnvironmentFile"), "/etc/default/wendrel-station");
    ASSERT_EQ(keys.at("StateDirectory"), "wendrel");
    ASSERT_EQ(keys.at("WorkingDirectory"), "/var/lib/wendrel");
    const std::string exec = keys.at("ExecStart");
    ASSERT_EQ(exec.rfind("@QV20_WENDREL_PROGRAM@ ", 0), 0u) << exec;
    // The command line as systemd builds it: the program, its words, $WENDREL_ARGS split.
    std::string command = "\"$W\"";
    std::istringstream exec_words(exec.substr(exec.find(' ') + 1));
    for (std::string word; exec_words >> word;) {
        if (word == "$WENDREL_ARGS") {
            for (const auto& arg : station_words(defaults_, dir_)) {
                command += " " + sh_word(arg);
            }
        } else {
            command += " " + sh_word(word);
        }
    }
    ASSERT_NE(command.find("--report"), std::string::npos) << command;
    put("enc_qv20_mirlo_init.bin", 16);
    put("mirlo_ddr.bin", 5000);

    const NotifySocket manager(path("notify"));
    ASSERT_TRUE(manager.bound());
    qv20test::SimRun sim;
    // Boards in boot mode: one there at the start, one plugged in later, one plugged in just
    // before the stop, in the middle of its run (its meter has begun) when SIGTERM comes.
    sim.script = R"({"boards":[{},{"plug":[{"at_ms":3500}]},)"
                 R"({"progress_interval_ms":600,"progress":[0,10,20,30,40,50,60,70,80,90,100],)"
                 R"("plug":[{"at_ms":7000}]}]})";
    sim.workdir = dir_;
    sim.env = {{"W", WENDREL_PATH},
               {"NOTIFY_SOCKET", path("notify")},
               {"WATCHDOG_USEC",
                std::to_string(std::stoul(replaced(keys.at("WatchdogSec"), "s", "")) * 1000000)}};
    sim.command = {"/bin/sh", "-c",
                   "umask " + keys.at("UMask") + "; cd " + sh_word(dir_) + "\n" + command +
                       " >journal.txt 2>&1 & pid=$!\n"
                       "until grep -q 'served 1:' journal.txt; do sleep 0.02; done\n"
                       "mv station.jsonl station.jsonl-1; kill -HUP $pid\n"
                       "until grep -q 'served 2:' journal.txt; do sleep 0.02; done\n"
                       "until grep -q '^.1-3.  *[0-9]*%' journal.txt; do sleep 0.02; done\n"
                       "kill -TERM $pid; wait $pid; status=$?\n"
                       "cat journal.txt; exit $status"};
    const SimResult r = qv20test::run_under_sim(sim);
    EXPECT_EQ(r.status, 143) << "a plug-in was running at the stop\n" << r.out << r.err;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << "whole lines for the journal";
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no rows for the journal";
    EXPECT_TRUE(qv20test::has_line(r.out, "[1-3] stopped")) << r.out;

    // Every line: the first plug-in's before the rotation, the others' after it.
    const auto before = report_lines(path("station.jsonl-1"));
    const auto after = report_lines(path("station.jsonl"));
    ASSERT_EQ(before.size(), 2u) << "attach and SPI of the first plug-in";
    for (const auto& line : before) {
        EXPECT_EQ(line["board"], "1-1");
        EXPECT_EQ(line["result"], "pass");
    }
    std::map<std::string, std::vector<std::string>> results;
    for (const auto& line : after) {
        results[line["board"]].push_back(line["operation"].get<std::string>() + " " +
                                         line["result"].get<std::string>());
    }
    EXPECT_EQ(results["1-2"], (std::vector<std::string>{"attach pass", "SPI pass"}));
    ASSERT_FALSE(results["1-3"].empty());
    EXPECT_EQ(results["1-3"].back().substr(results["1-3"].back().find(' ') + 1), "stopped");

    const auto messages = manager.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "READY=1\nSTATUS=served 0: 0 pass, 0 fail; 0 running");
    const auto has = [&](const std::string& message) {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    };
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind("STATUS=served 2: 2 pass, 0 fail; ", 0) == 0;
    })) << "the tally as the status";
    EXPECT_TRUE(has("WATCHDOG=1"));
    EXPECT_TRUE(has("STOPPING=1"));
}

// Where systemd-analyze can be had, the unit verifies without a warning (its program the
// built one).
TEST_F(StationUnit, TheUnitVerifies) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no systemd-analyze here";
    }
    const std::string unit = path("wendrel-station.service");
    std::ofstream(unit) << replaced(unit_, "@QV20_WENDREL_PROGRAM@", WENDREL_PATH);
    const std::string command = "systemd-analyze verify --man=no " + sh_word(unit) + " >" +
                                sh_word(path("verify.txt")) + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << qv20test::read_file(path("verify.txt"));
    EXPECT_EQ(qv20test::read_file(path("verify.txt")), "") << "no warning (an unknown key)";
}

}  // namespace
