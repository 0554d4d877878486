// The results log on a full disk and beside other writers: every good line stays a line.

#include "base/report_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/work_dir.h"

namespace qv20 {
namespace {

using ReportLogFile = testing::WorkDir;

const std::string LINE = R"({"board":"1-1","operation":"SPI","result":"pass"})";
const std::string LINE_TEXT = LINE + "\n";

// A file size limit cuts a write short as a full disk does, also for root.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int);
};

TEST_F(ReportLogFile, AWriteCutShortIsTakenBack) {
    write_file("r.jsonl", LINE_TEXT);
    {
        ReportLog log("r.jsonl");
        const FileSizeLimit limit(LINE_TEXT.size() + 20);
        EXPECT_THROW(log.append(LINE), std::system_error);
    }
    EXPECT_EQ(read_file("r.jsonl"), LINE_TEXT) << "no part of the cut line is left";
    ReportLog("r.jsonl").append(LINE);
    EXPECT_EQ(read_file("r.jsonl"), LINE_TEXT + LINE_TEXT);
}

// What another program left without a line end is not joined to the next line.
TEST_F(ReportLogFile, ALineLeftOpenIsEndedFirst) {
    const std::string cut = R"({"time":"2026-12-18T18:56:29Z","board":"1-1",)";
    write_file("r.jsonl", LINE_TEXT + cut);
    ReportLog log("r.jsonl");
    log.append(LINE);
    log.append(LINE);
    EXPECT_EQ(read_file("r.jsonl"), LINE_TEXT + cut + "\n" + LINE_TEXT + LINE_TEXT);
}

// Stations and their threads appending to one log at once: every line whole, none blank, none
// lost, also while the cut-line check of each append looks at how the file ends.
TEST_F(ReportLogFile, AppendsFromThreadsAndProcessesNeverMix) {
    constexpr int PROCESSES = 4;
    constexpr int THREADS = 3;
    constexpr int LINES = 400;
    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            try {
                ReportLog log("r.jsonl");
                std::vector<std::thread> threads;
                for (int t = 0; t < THREADS; ++t) {
                    threads.emplace_back([&log] {
                        for (int i = 0; i < LINES; ++i) {
                            log.append(LINE);
                        }
                    });
                }
                for (auto& thread : threads) {
                    thread.join();
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = read_file("r.jsonl");
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); at += LINE_TEXT.size(), ++lines) {
        ASSERT_EQ(text.compare(at, LINE_TEXT.size(), LINE_TEXT), 0) << "at byte " << at;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(PROCESSES * THREADS * LINES));
}

// Made under the umask, so that a group can share a station's log.
TEST_F(ReportLogFile, ANewLogTakesTheUmasksMode) {
    for (const auto& [umask_bits, mode] :
         {std::pair{0002u, 0664u}, std::pair{0022u, 0644u}, std::pair{0077u, 0600u}}) {
        const mode_t old = ::umask(umask_bits);
        const std::string name = "log" + std::to_string(mode) + ".jsonl";
        ReportLog(name).append(LINE);
        ::umask(old);
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, mode) << std::oct << umask_bits;
    }
}

}  // namespace
}  // namespace qv20
