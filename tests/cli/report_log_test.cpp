// The results log on a full disk and beside other writers: every good line stays a line.

#include "cli/report_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <system_error>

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
