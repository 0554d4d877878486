// wendrel-yield --follow as a process on a results log that grows, is rotated and is truncated
// while it runs: the maps it prints again, their counts, and its end at SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/kept_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/yield/report_fixture.h"

namespace qv20::test {
namespace {

using Clock = std::chrono::steady_clock;

// Board `board`'s SPI run that passed every cell.
std::string run_of(const std::string& board) {
    return json_line({"2025-03-01T10:00:00Z", board, "SPI", {"100"}, "pass", spi_map([](int, int) {
                          return true;
                      })});
}

void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

// The heading lines of the maps printed so far, in order.
std::vector<std::string> headings(const std::string& out) {
    std::vector<std::string> found;
    std::size_t at = 0;
    for (std::size_t start; (start = out.find("SPI 100: ", at)) != std::string::npos;) {
        const std::size_t end = out.find('\n', start);
        found.push_back(out.substr(start, end - start));
        at = end == std::string::npos ? out.size() : end;
    }
    return found;
}

class Follow : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = qv20test::make_temp_dir();
        log_ = dir_ + "/results.jsonl";
    }
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        qv20test::remove_unless_failed(dir_);
    }

    void start(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {WENDREL_YIELD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = dir_ + "/out.txt";
        const std::string err = dir_ + "/err.txt";
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out_fd, 1);
            dup2(err_fd, 2);
            std::vector<char*> words;
            for (auto& word : argv) {
                words.push_back(word.data());
            }
            words.push_back(nullptr);
            execv(words[0], words.data());
            _exit(127);
        }
    }

    std::string out() const { return qv20test::read_file(dir_ + "/out.txt"); }
    std::string err() const { return qv20test::read_file(dir_ + "/err.txt"); }

    // Waits until `count` maps were printed (at most 15 s); the heading of the last one.
    std::string map_number(std::size_t count) const {
        const auto until = Clock::now() + std::chrono::seconds(15);
        std::vector<std::string> found;
        while ((found = headings(out())).size() < count && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return found.size() == count ? found.back() : "(" + std::to_string(found.size()) + " maps)";
    }

    // Ends the process with `signal`: its exit status.
    int stop(int signal) {
        kill(child_, signal);
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
    std::string log_;
    pid_t child_ = -1;
};

TEST_F(Follow, PrintsTheMapsAgainAsTheLogGrowsIsRotatedAndIsTruncated) {
    qv20test::write_file(log_, run_of("1-1") + run_of("1-2"));
    start({"--follow", "--every", "2", log_});
    EXPECT_EQ(map_number(1), "SPI 100: 2 boards (by port), 2 passed runs") << err();

    // One new run is fewer than --every; a line still being written is not read yet.
    append(log_, run_of("1-3"));
    const std::string fifth = run_of("1-5");
    append(log_, fifth.substr(0, fifth.size() / 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(headings(out()).size(), 1u) << out();
    append(log_, fifth.substr(fifth.size() / 2));
    EXPECT_EQ(map_number(2), "SPI 100: 4 boards (by port), 4 passed runs") << out();
    EXPECT_NE(out().find("\n---- 2 new runs ----\nSPI 100: 4 boards"), std::string::npos) << out();
    append(log_, run_of("1-4") + run_of("1-6"));
    EXPECT_EQ(map_number(3), "SPI 100: 6 boards (by port), 6 passed runs") << out();

    // Rotated: the new file at the name starts with a line the old one held, which counts once.
    ASSERT_EQ(std::rename(log_.c_str(), (log_ + ".1").c_str()), 0);
    qv20test::write_file(log_, run_of("1-6") + run_of("1-7") + run_of("1-8"));
    EXPECT_EQ(map_number(4), "SPI 100: 8 boards (by port), 8 passed runs") << out();

    // Truncated and written again, longer than before: read again from its start.
    qv20test::write_file(log_, run_of("1-8") + run_of("1-10") + run_of("1-11"));
    EXPECT_EQ(map_number(5), "SPI 100: 10 boards (by port), 10 passed runs") << out();

    EXPECT_EQ(stop(SIGTERM), 143);
    EXPECT_EQ(headings(out()).size(), 5u) << out();
    EXPECT_NE(err().find("Interrupted\n"), std::string::npos) << err();
}

// A day's log compressed by logrotate beside the live one: read whole, its lines counted once
// with the live log's.
TEST_F(Follow, ReadsACompressedLogBesideTheLiveOne) {
    const std::string old_log = dir_ + "/results.jsonl.1.gz";
    gzFile gz = gzopen(old_log.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    const std::string old_lines = run_of("1-1") + run_of("1-2");
    ASSERT_EQ(gzwrite(gz, old_lines.data(), static_cast<unsigned>(old_lines.size())),
              static_cast<int>(old_lines.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
    qv20test::write_file(log_, run_of("1-2") + run_of("1-3"));
    start({"--follow", "--every", "1", old_log, log_});
    EXPECT_EQ(map_number(1), "SPI 100: 3 boards (by port), 3 passed runs") << err();
    append(log_, run_of("1-4"));
    EXPECT_EQ(map_number(2), "SPI 100: 4 boards (by port), 4 passed runs") << out();
    EXPECT_EQ(stop(SIGTERM), 143);
    EXPECT_EQ(err().find("results.jsonl"), std::string::npos) << "nothing skipped: " << err();
}

TEST_F(Follow, WaitsForAFileThatIsNotThereYetAndEndsAtCtrlC) {
    start({"--follow", "--every", "1", log_});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    qv20test::write_file(log_, run_of("1-1"));
    EXPECT_EQ(map_number(1), "SPI 100: 1 board (by port), 1 passed run") << err();
    EXPECT_EQ(stop(SIGINT), 130);
    const std::string told = err();
    // Told once, not at every look.
    EXPECT_EQ(told.find(": cannot open: "), told.rfind(": cannot open: ")) << told;
    EXPECT_NE(told.find(": cannot open: "), std::string::npos) << told;
}

// A station's copy followed: a line naming another host is told once for the file, though the
// file is read again after it was truncated; the file that a rotation makes is followed as it
// appears (its own line naming another host told for it).
TEST_F(Follow, FollowsAStationsCopyAndItsNewFiles) {
    const std::string station = dir_ + "/stations/station-3";
    std::filesystem::create_directories(station);
    const std::string report = station + "/station.jsonl";
    const auto own = [](const std::string& board, const std::string& host) {
        ReportLine line{"2025-03-01T10:00:00Z",
                        board,
                        "SPI",
                        {"100"},
                        "pass",
                        spi_map([](int, int) { return true; })};
        line.extra["host"] = host;
        return json_line(line);
    };
    qv20test::write_file(report, own("1-1", "station-3"));
    start({"--follow", "--every", "1", "--copies", dir_ + "/stations"});
    EXPECT_EQ(map_number(1), "SPI 100: 1 board (by port), 1 passed run") << err();

    append(report, own("1-2", "station-2") + own("1-3", "station-3"));
    EXPECT_EQ(map_number(2), "SPI 100: 2 boards (by port), 2 passed runs") << out();
    // Truncated and written again: the line naming station-2 is met again.
    qv20test::write_file(report, own("1-2", "station-2") + own("1-5", "station-3"));
    EXPECT_EQ(map_number(3), "SPI 100: 3 boards (by port), 3 passed runs") << out();
    // Rotated: the old lines in a file of a new name, the report begun again.
    ASSERT_EQ(std::rename(report.c_str(), (report + "-20250301").c_str()), 0);
    qv20test::write_file(report, own("1-4", "station-3"));
    EXPECT_EQ(map_number(4), "SPI 100: 4 boards (by port), 4 passed runs") << out();
    EXPECT_EQ(stop(SIGTERM), 143);
    const std::string told = err();
    const std::string warning =
        ": 1 line names another host than station-3 (or no host); not "
        "counted\n";
    for (const auto& file : {report, report + "-20250301"}) {
        const std::size_t at = told.find(file + warning);
        EXPECT_NE(at, std::string::npos) << file << " in\n" << told;
        EXPECT_EQ(at, told.rfind(file + warning)) << "told once\n" << told;
    }
    EXPECT_EQ(told.find(report + ":"), told.rfind(report + ":")) << told;
}

}  // namespace
}  // namespace qv20::test
