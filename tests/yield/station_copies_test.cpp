// wendrel-yield --copies as a process on a plant's copies of its stations' files, beside the
// central's stream file: a line counts once wherever it is, and only for the station whose
// folder holds it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/kept_dir.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/yield/report_fixture.h"

namespace qv20::test {
namespace {

using Words = std::vector<std::string>;

// A board's SPI run (its serial number `serial`) at `time`, passed on every cell, written by
// `host`; no "host" field when it is empty.
std::string run_of(const std::string& serial, const std::string& host,
                   const std::string& time = "2025-03-01T10:00:00Z") {
    ReportLine line{time, "1-1", "SPI", {"100"}, "pass", spi_map([](int, int) { return true; })};
    if (!host.empty()) {
        line.extra["host"] = host;
    }
    line.extra["serial"] = serial;
    return json_line(line);
}

void write_gzip(const std::string& path, const std::string& text) {
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
}

class StationCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qv20test::make_temp_dir();
        std::filesystem::create_directories(dir_ + "/stations/station-2");
        std::filesystem::create_directories(dir_ + "/stations/station-3");
        // The stream: C arrived, D did not; the copies hold both.
        write("plant.jsonl", run_of("C", "station-3"));
        // station-2: its report and two rotated files, the older compressed; its operator wrote
        // into its report a line for a board of its own (F) naming station-3, and a copy of
        // station-3's line of D.
        write_gzip(dir_ + "/stations/station-2/station.jsonl-20250228.gz",
                   run_of("B", "station-2", "2025-02-28T09:00:00Z"));
        write("stations/station-2/station.jsonl-20250301", run_of("E", "station-2"));
        write("stations/station-2/station.jsonl",
              run_of("A", "station-2") + run_of("F", "station-3") + run_of("D", "station-3"));
        // station-3: C also in the stream, D, a line older than the "host" field, a broken line.
        write("stations/station-3/station.jsonl",
              run_of("C", "station-3") + run_of("D", "station-3") + run_of("G", "") + "{\n");
        write("stations/station-3/notes.txt", "not a log\n");
    }
    void TearDown() override { qv20test::remove_unless_failed(dir_); }

    qv20test::ProcessResult run(const Words& args) {
        Words argv = {WENDREL_YIELD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return qv20test::run_process(argv, dir_, {{"TZ", "UTC"}});
    }
    void write(const std::string& name, const std::string& text) {
        qv20test::write_file(dir_ + "/" + name, text);
    }

    std::string dir_;
};

// The heading of the SPI map, or "" without one.
std::string heading(const std::string& out) {
    return out.substr(0, out.find('\n'));
}

// A, B, E of station-2, C and D of station-3: F and G are no one's; C and D count once.
TEST_F(StationCopies, ALineCountsOnceAndOnlyForTheStationWhoseCopyHoldsIt) {
    const auto r = run({"plant.jsonl", "--copies", "stations"});
    EXPECT_EQ(heading(r.out), "SPI 100: 5 boards (by serial number), 5 passed runs") << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "stations/station-3/notes.txt: not a station's results log (station.jsonl*); not "
              "read\n"
              "stations/station-2/station.jsonl: 2 lines name another host than station-2 (or "
              "no host); not counted\n"
              "stations/station-3/station.jsonl:4: not JSON (at character 2)\n"
              "stations/station-3/station.jsonl: 1 line names another host than station-3 (or "
              "no host); not counted\n");
    // F's run would make it a board that fails every cell with --fails.
    const auto fails = run({"plant.jsonl", "--copies", "stations/", "--fails", "0,0"});
    EXPECT_EQ(fails.out.find("F"), std::string::npos) << fails.out;
    EXPECT_NE(fails.err.find("stations/station-2/station.jsonl: 2 lines name"), std::string::npos)
        << fails.err;
}

// With the other options, and without the stream file; a folder that is not there.
TEST_F(StationCopies, CombinesWithTheOtherOptions) {
    const struct {
        Words args;
        std::string heading;
        int status;
    } cases[] = {
        {{"--copies", "stations"}, "SPI 100: 5 boards (by serial number), 5 passed runs", 1},
        {{"plant.jsonl", "--copies", "stations", "--since", "2025-03-01"},
         "SPI 100: 4 boards (by serial number), 4 passed runs",
         1},
        {{"--copies", "stations", "--until", "2025-03-01", "--operation", "SPI"},
         "SPI 100: 1 board (by serial number), 1 passed run",
         1},
        {{"--copies", "stations", "--board", "D", "--"},
         "SPI 100: 1 board (by serial number), 1 passed run",
         1},
        {{"plant.jsonl", "--copies", "none"},
         "SPI 100: 1 board (by serial number), 1 passed run",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = run(c.args);
        EXPECT_EQ(heading(r.out), c.heading) << r.err;
        EXPECT_EQ(r.status, c.status);
    }
    const auto missing = run({"plant.jsonl", "--copies", "none"});
    EXPECT_NE(missing.err.find("none: cannot read: No such file or directory\n"), std::string::npos)
        << missing.err;
    const auto empty = run({"plant.jsonl", "--copies", ""});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("--copies: needs a folder's name"), std::string::npos) << empty.err;
    const auto neither = run({});
    EXPECT_EQ(neither.status, 2);
    EXPECT_NE(neither.err.find("REPORT (or --copies DIR) is required"), std::string::npos)
        << neither.err;
}

// The stations' own lines alone: status 0, nothing told.
TEST_F(StationCopies, CleanCopiesReadWithoutAWord) {
    std::filesystem::remove(dir_ + "/stations/station-3/notes.txt");
    write("stations/station-2/station.jsonl", run_of("A", "station-2"));
    write("stations/station-3/station.jsonl", run_of("C", "station-3"));
    const auto r = run({"plant.jsonl", "--copies", "stations"});
    EXPECT_EQ(heading(r.out), "SPI 100: 4 boards (by serial number), 4 passed runs");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace qv20::test
