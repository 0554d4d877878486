// A test station from end to end: wendrel --all runs SDH and SPI calibrations on three virtual
// boards whose maps differ (one board refusing its first SDH command) and appends each board's
// result to one results log; wendrel-yield reads that log back and says which combinations
// passed on every board, and, in a build with pictures, draws them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef QV20_STATION_PNG
#include <QGuiApplication>
#include <QImage>

#include "picture/yield_picture.h"
#include "yield/report_reader.h"
#include "yield/yield_palette.h"
#endif

#include "tests/support/process.h"
#include "tests/support/sim_run.h"

namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

// Which cells of a board's map pass: (block, row, column), the block always 0 for SPI.
using Passes = std::function<bool(int, int, int)>;

// A firmware board at `port` whose SDH (512 cells) or SPI (96 cells) map is 1 where `passes`,
// 0 elsewhere, with `odd` cells set to other bytes.
json board(const std::string& port, std::size_t cells, const Passes& passes,
           const std::map<std::size_t, int>& odd = {}) {
    json set = json::object();
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const int block = static_cast<int>(cell / 64);
        const int row = static_cast<int>(cell / 8 % (cells == 512 ? 8 : 12));
        const int column = static_cast<int>(cell % 8);
        const auto other = odd.find(cell);
        if (other != odd.end()) {
            set[std::to_string(cell)] = other->second;
        } else if (passes(cells == 512 ? block : 0, row, column)) {
            set[std::to_string(cell)] = 1;
        }
    }
    return {{"mode", "firmware"}, {"port", port}, {"map", {{"fill", 0}, {"cells", set}}}};
}

// SDH: 1-1 passes columns 2-7; 1-2 columns 0-6 of clock settings 0-5; 1-3 rows 1-6 of every
// clock setting but 3, and it refuses the first command it gets.
std::string sdh_script() {
    json c =
        board("1-3", 512, [](int clk, int row, int) { return clk != 3 && row >= 1 && row <= 6; });
    c["command_ack_words"] = {{"0", 7}};
    return json{{"boards",
                 {board("1-1", 512, [](int, int, int col) { return col >= 2; }),
                  board("1-2", 512, [](int clk, int, int col) { return clk < 6 && col <= 6; }), c}}}
        .dump();
}

// SPI: 1-1 passes rows 2-9; 1-2 columns 0-5; 1-3 every cell but row 5 column 3 and row 11
// column 7, and row 6 column 0 is a 2, which is no pass.
std::string spi_script() {
    return json{{"boards",
                 {board("1-1", 96, [](int, int row, int) { return row >= 2 && row <= 9; }),
                  board("1-2", 96, [](int, int, int col) { return col <= 5; }),
                  board("1-3", 96, [](int, int, int) { return true; },
                        {{5 * 8 + 3, 0}, {11 * 8 + 7, 0}, {6 * 8 + 0, 2}})}}}
        .dump();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One cell of the printed map: `column` of the `row`th line after the line `heading` ("CLK 3",
// or the SPI map's heading) that follows the line starting with `section`.
std::string printed_cell(const std::string& out, const std::string& section,
                         const std::string& heading, int row, int column) {
    const auto lines = lines_of(out);
    auto at = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(section, 0) == 0; });
    at = std::find(at, lines.end(), heading);
    if (std::distance(at, lines.end()) <= row + 1) {
        return "(no row " + std::to_string(row) + " under " + heading + ")";
    }
    std::istringstream words(*(at + row + 1));
    std::string word;
    for (int i = 0; i <= column && words >> word; ++i) {
    }
    return word;
}

// The text from the line `first` on, up to (not including) the line `end`, or to the end.
std::string part_of(const std::string& out, const std::string& first, const std::string& end) {
    const std::size_t from = out.find(first);
    if (from == std::string::npos) {
        return "(no \"" + first + "\")";
    }
    const std::size_t to = end.empty() ? std::string::npos : out.find(end, from);
    return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The start of the SDH heading: the passed runs are 5, or fewer where the two runs' lines of a
// board came out alike (the same second, and no session to tell them apart), since identical
// lines count once.
const std::string SDH_HEADING = "SDH 200 0x1 0x2 (4-bit bus): 3 boards (by port), ";
const std::string SPI_HEADING = "SPI 100: 3 boards (by port), 3 passed runs";

// The station runs once for the suite: two SDH runs (1-3 fails the first with the refused
// command) and one SPI run, every board's result appended to station.jsonl.
class StationYield : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = qv20test::make_temp_dir();
        qv20test::SimRun sdh;
        sdh.script = sdh_script();
        sdh.workdir = dir_;
        sdh.command = {"/bin/sh", "-c",
                       "\"$W\" --all -w SDH 200 0x1 0x2 --report station.jsonl >sdh1.txt; a=$?\n"
                       "\"$W\" --all -w SDH 200 0x1 0x2 --report station.jsonl >sdh2.txt; b=$?\n"
                       "echo $a $b"};
        sdh.env = {{"W", WENDREL_PATH}};
        sdh_ = new qv20test::SimResult(qv20test::run_under_sim(sdh));
        qv20test::SimRun spi;
        spi.script = spi_script();
        spi.workdir = dir_;
        spi.command = {WENDREL_PATH, "--all", "-w", "SPI", "100", "--report", "station.jsonl"};
        spi_ = new qv20test::SimResult(qv20test::run_under_sim(spi));
    }
    static void TearDownTestSuite() {
        delete sdh_;
        delete spi_;
        std::filesystem::remove_all(dir_);
    }

    // The same three boards stay at their ports through both SDH runs: read by port, whatever
    // else (a session, a serial number) the lines carry.
    static qv20test::ProcessResult yield(const Words& args) {
        Words argv = {WENDREL_YIELD_PATH, "--by-port"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The times in board names are local: UTC, as the logs write them.
        return qv20test::run_process(argv, dir_, {{"TZ", "UTC"}});
    }
    static std::string path(const std::string& name) { return dir_ + "/" + name; }

    static std::string dir_;
    static qv20test::SimResult* sdh_;
    static qv20test::SimResult* spi_;
};

std::string StationYield::dir_;
qv20test::SimResult* StationYield::sdh_ = nullptr;
qv20test::SimResult* StationYield::spi_ = nullptr;

TEST_F(StationYield, TheStationLogsEveryBoardsRun) {
    ASSERT_EQ(sdh_->status, 0) << sdh_->err;
    EXPECT_EQ(sdh_->out, "1 0\n") << "the first SDH run failed on 1-3, the second passed";
    const std::string first = qv20test::read_file(path("sdh1.txt"));
    EXPECT_NE(first.find("[1-3] fail: Receive ACK error\n"), std::string::npos) << first;
    EXPECT_EQ(spi_->status, 0) << spi_->err;
    const auto lines = lines_of(qv20test::read_file(path("station.jsonl")));
    ASSERT_EQ(lines.size(), 9u);
    std::map<std::string, int> runs;  // "SDH 1-3 fail" and the like
    for (const auto& text : lines) {
        const json line = json::parse(text);
        ++runs[line["operation"].get<std::string>() + " " + line["board"].get<std::string>() + " " +
               line["result"].get<std::string>()];
    }
    EXPECT_EQ(runs, (std::map<std::string, int>{{"SDH 1-1 pass", 2},
                                                {"SDH 1-2 pass", 2},
                                                {"SDH 1-3 fail", 1},
                                                {"SDH 1-3 pass", 1},
                                                {"SPI 1-1 pass", 1},
                                                {"SPI 1-2 pass", 1},
                                                {"SPI 1-3 pass", 1}}));
}

// Every line wendrel wrote is read without a complaint, and the counts are those of the
// scripted maps.
TEST_F(StationYield, YieldCountsTheScriptedMaps) {
    const auto r = yield({"station.jsonl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind(SDH_HEADING, 0), 0u) << lines.front();
    EXPECT_EQ(lines.front().substr(lines.front().size() - 14), ", 1 failed run");
    EXPECT_NE(std::find(lines.begin(), lines.end(), SPI_HEADING), lines.end()) << r.out;

    const struct {
        const char* heading;
        int row;
        int column;
        const char* count;
    } sdh_cells[] = {
        {"CLK 0", 0, 0, "1/3"},                          // only 1-2 passes row 0 and column 0
        {"CLK 0", 1, 7, "2/3"},                          // 1-2 stops at column 6
        {"CLK 0", 3, 4, "all"}, {"CLK 3", 2, 3, "2/3"},  // 1-3 passes nothing at clock setting 3
        {"CLK 6", 0, 0, "0/3"}, {"CLK 7", 7, 7, "1/3"},  // only 1-1
        {"CLK 5", 6, 6, "all"},
    };
    for (const auto& c : sdh_cells) {
        SCOPED_TRACE(std::string(c.heading) + " row " + std::to_string(c.row) + " column " +
                     std::to_string(c.column));
        EXPECT_EQ(printed_cell(r.out, SDH_HEADING, c.heading, c.row, c.column), c.count);
    }
    EXPECT_EQ(
        part_of(r.out, "Passed on every board", SPI_HEADING),
        // Rows 0 and 7 and columns 1 and 7 fail: row 3 column 4 is 3 from row 0 and
        // from both columns.
        "Passed on every board: 150 of 512, best window CLK 2 row 3, column 4 (margin 3: 5 by 5 "
        "cells)\n"
        "CLK 0: 30, best window row 3, column 4 (margin 3: 5 by 5 cells)\n  rows 1-6: columns 2-6\n"
        "CLK 1: 30, best window row 3, column 4 (margin 3: 5 by 5 cells)\n  rows 1-6: columns 2-6\n"
        "CLK 2: 30, best window row 3, column 4 (margin 3: 5 by 5 cells)\n  rows 1-6: columns 2-6\n"
        "CLK 3: 0\n"
        "CLK 4: 30, best window row 3, column 4 (margin 3: 5 by 5 cells)\n  rows 1-6: columns 2-6\n"
        "CLK 5: 30, best window row 3, column 4 (margin 3: 5 by 5 cells)\n  rows 1-6: columns 2-6\n"
        "CLK 6: 0\n"
        "CLK 7: 0\n\n");

    const struct {
        int row;
        int column;
        const char* count;
    } spi_cells[] = {
        {0, 0, "2/3"},                  // 1-2 and 1-3
        {11, 7, "0/3"},                 // 1-3's other failed cell
        {5, 3, "2/3"},                  // 1-3 failed it
        {6, 0, "2/3"},                  // 1-3 sent a 2
        {4, 2, "all"},  {9, 7, "2/3"},  // 1-2 stops at column 5
        {1, 7, "1/3"},
    };
    for (const auto& c : spi_cells) {
        SCOPED_TRACE("SPI row " + std::to_string(c.row) + " column " + std::to_string(c.column));
        EXPECT_EQ(printed_cell(r.out, SPI_HEADING, SPI_HEADING, c.row, c.column), c.count);
    }
    EXPECT_EQ(
        part_of(part_of(r.out, SPI_HEADING, ""), "Passed on every board", ""),
        // Row 3 column 1 is 2 from row 1, the left edge and row 5 column 3; no cell is
        // 3 from everything that failed.
        "Passed on every board: 46 of 96, best window row 8, column 3 (margin 2: 3 by 3 cells)\n"
        "  rows 2-4: columns 0-5\n"
        "  row 5: columns 0-2 4 5\n"
        "  row 6: columns 1-5\n"
        "  rows 7-9: columns 0-5\n"
        "\n"
        "Largest margin: 3 cells at SDH 200 0x1 0x2 (4-bit bus), CLK 2 row 3, column 4\n"
        "Largest margin: 2 cells at SPI 100, row 8, column 3\n");
}

// Narrowed to the boards that passed both SDH runs, the clock settings 6 and 7 are 1-1's and
// 1-2's alone.
TEST_F(StationYield, BoardsNarrowTheCount) {
    const auto r = yield({"station.jsonl", "--operation", "SDH", "--board", "1-1", "1-2"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string heading = "SDH 200 0x1 0x2 (4-bit bus): 2 boards (by port), ";
    EXPECT_EQ(lines_of(r.out).front().rfind(heading, 0), 0u) << r.out;
    EXPECT_EQ(printed_cell(r.out, heading, "CLK 3", 0, 2), "all");
    EXPECT_EQ(printed_cell(r.out, heading, "CLK 6", 0, 2), "1/2");
    EXPECT_NE(r.out.find("Passed on every board: 240 of 512, best window CLK 2 row 3, column 4 "
                         "(margin 3: 5 by 5 cells)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("SPI"), std::string::npos);
}

#ifdef QV20_STATION_PNG
// The picture's cells where the text says "all" and "0/3" are blue and vermilion.
TEST_F(StationYield, PngShadesTheCellsByTheirBoards) {
    const auto r = yield({"station.jsonl", "--png", "yield.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, SDH_HEADING.size()), SDH_HEADING);
    const QImage image(QString::fromStdString(path("yield.png")));
    ASSERT_FALSE(image.isNull());

    // The cells' places, as the program lays them out; the layout measures text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test_yield_station";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    qv20::yield::RunFilter by_port;
    by_port.by_port = true;
    qv20::yield::RunChooser chooser{by_port};
    qv20::yield::read_report(path("station.jsonl"), chooser,
                             [](const std::string& complaint) { ADD_FAILURE() << complaint; });
    const qv20gui::YieldPicture picture(chooser.maps());
    ASSERT_EQ(image.size(), picture.size());
    const struct {
        qv20gui::YieldCell cell;
        int passed;
    } cells[] = {
        {{0, {0, 3, 4}}, 3},   // SDH CLK 0 row 3 column 4: all (and framed, the best window)
        {{0, {6, 0, 0}}, 0},   // SDH CLK 6 row 0 column 0: 0/3
        {{1, {0, 11, 7}}, 0},  // SPI row 11 column 7: 0/3
    };
    for (const auto& c : cells) {
        const QRect rect = picture.cellRect(c.cell);
        // Under the top edge, inside a frame: the count is drawn across the middle.
        const QColor shade = image.pixelColor(rect.center().x(), rect.top() + 5);
        EXPECT_EQ(shade.rgb(), QColor(qv20::yield::yield_fill(c.passed, 3)).rgb())
            << "map " << c.cell.map << " block " << c.cell.cell.block << " row " << c.cell.cell.row
            << " column " << c.cell.cell.column << ": " << shade.name().toStdString();
    }
}
#endif

}  // namespace
