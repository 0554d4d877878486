// wendrel-yield run as a process on results logs the tests write: what it prints and its status.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/kept_dir.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/yield/report_fixture.h"

namespace qv20::test {
namespace {

using qv20test::ProcessResult;
using Words = std::vector<std::string>;

// The expected texts below spell these words out, as in "SDH 200 0x1 0x2 (4-bit bus)", so changing
// a value here means changing each heading that repeats it. The bus width is not among the
// arguments: these lines give none, and the program reads them as 4-bit.
const Words SDH_ARGS = {"200", "0x1", "0x2"};
const Words SPI_ARGS = {"100"};

// Nothing here checks that map and result agree. The cases use that to write a failed run with a
// full map, or a passed run with an empty one, and see how the program takes them.
ReportLine sdh(const std::string& time, const std::string& board, std::vector<int> map,
               const std::string& result = "pass") {
    return {time, board, "SDH", SDH_ARGS, result, std::move(map)};
}
// Differs from sdh() only in operation and arguments. Its map needs 96 cells to be accepted, and
// one case passes 95 to have the line refused.
ReportLine spi(const std::string& time, const std::string& board, std::vector<int> map,
               const std::string& result = "pass") {
    return {time, board, "SPI", SPI_ARGS, result, std::move(map)};
}

// No separator is added between lines, because json_line already ends each one with a newline. The
// cases that join json_line texts to raw strings by hand rely on the same thing for their line
// numbers.
std::string report(const std::vector<ReportLine>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += json_line(line);
    }
    return text;
}

// 12 rows of 8 columns, so 96 cells. With no failing cell inside, only the edges limit the margin:
// column 3 is 4 cells from the outside on its nearer side, rows 3 to 8 are at least that far, and
// row 5 is the lower of their two middle ones.
std::vector<int> all_pass_spi() {
    return spi_map([](int, int) { return true; });
}

// Three boards whose maps overlap in part: the first passes columns 2 to 7, the second
// columns 3 to 7 of clock settings 0 to 5, the third rows 1 to 7.
std::string three_boards() {
    // In CLK 0 row 0 the third board fails, so column 0 prints 0/3, column 2 prints 1/3 and column
    // 3 prints 2/3; one row down, column 3 is "all". From CLK 6 on the second board fails
    // everything, so no cell there can exceed 2/3. The cells common to all three are 6 clock
    // settings by 7 rows by 5 columns, the 210 of 512 expected below.
    return report({
        sdh("2025-03-01T10:00:00Z", "1-1", sdh_map([](int, int, int col) { return col >= 2; })),
        sdh("2025-03-01T10:00:01Z", "1-2",
            sdh_map([](int clk, int, int col) { return col >= 3 && clk < 6; })),
        sdh("2025-03-01T10:00:02Z", "1-3", sdh_map([](int, int row, int) { return row > 0; })),
    });
}

// Twelve rows of the same SPI cells, as the program prints them.
std::string spi_rows(const std::string& row, int count = 12) {
    // The blank before the newline is part of the printed map: each count is followed by padding,
    // the last one too. Callers pass the row without it, and a comparison of the whole output
    // fails if it is dropped.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += row + " \n";
    }
    return text;
}

// A cell of the printed map: the row under the line `heading` ("CLK 3", or an SPI map's
// heading line), the column's count.
struct Cell {
    // Must equal the whole printed line, not just its start. Where several maps are printed the
    // first such line is taken, so "CLK 1" means the CLK 1 of the first map.
    std::string heading;
    // Rows and columns count from 0, as the program prints them in its window lines.
    int row;
    int column;
    std::string text;
};

// Walks the output once: to the heading, down to the row, then along to the column. If the heading
// is not found in output that ends with a newline, the line is left empty and so is the result,
// which fails the comparison. The column must lie inside the map, since reading past the last word
// leaves that last word in place.
std::string printed_cell(const std::string& out, const Cell& cell) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line) && line != cell.heading) {
    }
    // The heading is the line just read, so row 0 takes one more getline and row 7 takes eight.
    // The row is tested before the read, so no line beyond the wanted one is consumed.
    for (int row = 0; row <= cell.row && std::getline(lines, line); ++row) {
    }
    std::istringstream words(line);
    std::string word;
    for (int column = 0; column <= cell.column && words >> word; ++column) {
    }
    return word;
}

// One run of the program on one log, with what it must print. The cases are filled in by position,
// so a field added or moved here has to be matched in each entry of cases().
struct Case {
    const char* name;
    std::string report;
    Words options;
    // As the cases show it: 0 when maps were printed and no line was refused, 1 when maps were
    // printed but some lines were skipped, 2 when no passed SDH or SPI run was left to summarise,
    // even if a heading for failed runs was printed.
    int status;
    std::vector<std::string> out_holds;  // pieces of the output, or the whole of it when one
    // When set, out_holds needs at least one entry, and its first is the entire output. An entry
    // of "" then demands that nothing is printed; without this flag it would match any output.
    bool out_whole;
    std::vector<Cell> cells;
    // Compared whole, so a case that expects a warning has to give it in full, after the messages
    // about single lines.
    std::string err;
};

// Lines without serial number, label or session: how wendrel-yield tells their boards apart.
std::string port_alone(int runs) {
    // The count is of runs, not boards, and is taken over all settings and failed runs together:
    // two boards with two runs each give 4. Only SDH and SPI runs count, so a log of attach and
    // DDR runs gives no such warning.
    return "warning: " + std::to_string(runs) + (runs == 1 ? " run has" : " runs have") +
           " no serial number, label or session: their boards are told apart by port alone, so "
           "boards tested one after another at one port count as one\n";
}

// Rows 1-7, columns 3-7 of CLK 0-5 passed on every board: row 0 and column 2 fail, the map
// ends past row 7 and column 7, so rows 3-5 of column 5 are 3 cells from both, and row 4 is
// their middle; CLK 2 the lower of the two middle ones of CLK 0-5.
const std::string EVERY_BOARD_OF_THREE =
    "Passed on every board: 210 of 512, best window CLK 2 row 4, column 5 (margin 3: 5 by 5 "
    "cells)\n"
    "CLK 0: 35, best window row 4, column 5 (margin 3: 5 by 5 cells)\n  rows 1-7: columns 3-7\n"
    "CLK 1: 35, best window row 4, column 5 (margin 3: 5 by 5 cells)\n  rows 1-7: columns 3-7\n"
    "CLK 2: 35, best window row 4, column 5 (margin 3: 5 by 5 cells)\n  rows 1-7: columns 3-7\n"
    "CLK 3: 35, best window row 4, column 5 (margin 3: 5 by 5 cells)\n  rows 1-7: columns 3-7\n"
    "CLK 4: 35, best window row 4, column 5 (margin 3: 5 by 5 cells)\n  rows 1-7: columns 3-7\n"
    "CLK 5: 35, best window row 4, column 5 (margin 3: 5 by 5 cells)\n  rows 1-7: columns 3-7\n"
    "CLK 6: 0\nCLK 7: 0\n\n"
    "Largest margin: 3 cells at SDH 200 0x1 0x2 (4-bit bus), CLK 2 row 4, column 5\n";

// A margin is the distance in cells to the nearest failing cell or map edge, and margin m stands
// for a square of 2m-1 cells a side: 4 gives 7 by 7. Where just column 0 passes in all 12 rows,
// each cell is 1 from the edge, so the middle decides, and of rows 5 and 6 the lower is named.
std::vector<Case> cases() {
    return {
        {"three boards with different maps",
         three_boards(),
         {},
         0,
         {"SDH 200 0x1 0x2 (4-bit bus): 3 boards (by port), 3 passed runs\nCLK 0\n"
          "  0/3   0/3   1/3   2/3   2/3   2/3   2/3   2/3 \n"
          "  1/3   1/3   2/3   all   all   all   all   all \n",
          "CLK 7\n  0/3   0/3   1/3   1/3   1/3   1/3   1/3   1/3 \n",
          "  1/3   1/3   2/3   2/3   2/3   2/3   2/3   2/3 \n\n" + EVERY_BOARD_OF_THREE},
         false,
         {{"CLK 0", 0, 0, "0/3"},
          {"CLK 0", 1, 3, "all"},
          {"CLK 5", 7, 7, "all"},
          {"CLK 6", 1, 3, "2/3"},
          {"CLK 7", 1, 0, "1/3"},
          {"CLK 7", 7, 7, "2/3"}},
         port_alone(3)},
        // The second board's first two runs share a time: the one written later counts. The
        // first board's run at 11:30+01:00 is older than its run at 10:45Z written before it.
        {"the latest run of a board counts",
         report({
             spi("2025-03-01T10:45:00Z", "1-1", spi_map([](int, int col) { return col == 0; })),
             spi("2025-03-01T10:00:00Z", "1-2", spi_map([](int, int col) { return col == 7; })),
             spi("2025-03-01T10:00:00Z", "1-2", all_pass_spi()),
             spi("2025-03-01T11:30:00+01:00", "1-1", all_pass_spi()),
         }),
         {},
         0,
         {"SPI 100: 2 boards (by port), 4 passed runs\n" +
          spi_rows("  all   1/2   1/2   1/2   1/2   1/2   1/2   1/2") +
          "\nPassed on every board: 12 of 96, best window row 5, column 0 (margin 1: the cell "
          "alone)\n"
          "  rows 0-11: columns 0\n\nLargest margin: 1 cell at SPI 100, row 5, column 0\n"},
         true,
         {},
         port_alone(4)},
        // 1-2's failed run makes it a board of the map, failing every cell, and so does 1-3's
        // error.
        {"a board with no passed run fails every cell",
         report({
             spi("2025-03-01T10:00:00Z", "1-1", spi_map([](int row, int) { return row < 6; })),
             spi("2025-03-01T10:00:00Z", "1-2", all_pass_spi(), "fail"),
             spi("2025-03-01T10:00:00Z", "1-3", {}, "error"),
         }),
         {},
         0,
         {"SPI 100: 3 boards (by port), 1 passed run, 2 failed runs\n"
          "No passed run, so failing every cell: 1-2 (10:00), 1-3 (10:00)\n" +
          spi_rows("  1/3   1/3   1/3   1/3   1/3   1/3   1/3   1/3", 6) +
          spi_rows("  0/3   0/3   0/3   0/3   0/3   0/3   0/3   0/3", 6) +
          "\nPassed on every board: 0 of 96\n\n"
          "Largest margin: none, no SPI combination passed on every board\n"},
         true,
         {},
         port_alone(3)},
        {"malformed lines are told and skipped",
         json_line(spi("2025-03-01T10:00:00Z", "1-1", all_pass_spi())) +
             "{\"time\": \"2025-03-01T10:00:00Z\", \"board\n" +
             R"({"time":"2025-03-01T10:00:00Z","operation":"SPI","arguments":["100"],"result":"pass"})"
             "\n" +
             json_line(spi("2025-03-01T10:00:00Z", "1-2", std::vector<int>(95, 1))) +
             json_line(spi("2025-03-01T10:00:00Z", "1-2", std::vector<int>(96, 256))) + "[1, 2]\n" +
             json_line(spi("yesterday", "1-2", all_pass_spi())) +
             json_line(spi("2025-03-01T10:00:00Z", "1-2", all_pass_spi(), "maybe")) +
             json_line(spi("2025-03-01T10:00:00Z", "1-2", {})) +
             R"({"time":"2025-03-01T10:00:00Z","board":"1-2","result":"pass"})"
             "\n" +
             R"({"time":"2025-03-01T10:00:00Z","board":"1-2","operation":"SPI","arguments":[100],"result":"pass"})"
             "\n"
             "\n" +
             R"({"time":"2025-03-01T10:00:00Z","board":"1-2","operation":"SPI","map":[1e999]})"
             "\n" +
             json_line({"2025-03-01T10:00:00Z", "1-2", "DDR", {"100000"}, "pass", {}}),
         {},
         1,
         {"SPI 100: 1 board (by port), 1 passed run\n" +
          spi_rows("  all   all   all   all   all   all   all   all") +
          "\nPassed on every board: 96 of 96, best window row 5, column 3 (margin 4: 7 by 7 "
          "cells)\n"
          "  rows 0-11: columns 0-7\n\nLargest margin: 4 cells at SPI 100, row 5, column 3\n"},
         true,
         {},
         "r.jsonl:2: not JSON (at character 40)\n"
         "r.jsonl:3: no \"board\" text\n"
         "r.jsonl:4: \"map\" has 95 cells, not 96\n"
         "r.jsonl:5: \"map\" cell 0 is 256, not a byte\n"
         "r.jsonl:6: not a JSON object\n"
         "r.jsonl:7: \"time\" \"yesterday\" is not an ISO 8601 time\n"
         "r.jsonl:8: \"result\" \"maybe\" is not \"pass\", \"fail\", \"error\", \"not started\" or "
         "\"stopped\"\n"
         "r.jsonl:9: no \"map\" array\n"
         "r.jsonl:10: no \"operation\" text\n"
         "r.jsonl:11: no \"arguments\" array of texts\n"
         "r.jsonl:13: not JSON (a number out of range)\n" +
             port_alone(1)},
        {"an empty report has nothing usable",
         "",
         {},
         2,
         {""},
         true,
         {},
         "no passed SDH or SPI run to summarise\n"},
        {"runs of other operations are not used",
         report({{"2025-03-01T10:00:00Z", "1-1", "attach", {"init.bin"}, "pass", {}},
                 {"2025-03-01T10:00:05Z", "1-1", "DDR", {"ddr.bin", "100"}, "pass", {}}}),
         {},
         2,
         {""},
         true,
         {},
         "no passed SDH or SPI run to summarise\n"},
        {"settings that only failed are named but have no map",
         report({sdh("2025-03-01T10:00:00Z", "1-1", {}, "fail"),
                 sdh("2025-03-01T10:00:00Z", "1-2", {}, "fail")}),
         {},
         2,
         {"SDH 200 0x1 0x2 (4-bit bus): 2 boards (by port), 0 passed runs, 2 failed runs\n"
          "No passed run, so failing every cell: 1-1 (10:00), 1-2 (10:00)\n\n"
          "Largest margin: none, no SDH (4-bit bus) combination passed on every board\n"},
         true,
         {},
         port_alone(2) + "no passed SDH or SPI run to summarise\n"},
        {"each settings has its own map",
         report({
             sdh("2025-03-01T10:00:00Z", "1-1", sdh_map([](int, int, int) { return true; })),
             {"2025-03-01T10:00:00Z",
              "1-1",
              "SDH",
              {"200", "0x3", "0x4"},
              "pass",
              sdh_map([](int clk, int, int) { return clk == 0; })},
             {"2025-03-01T10:00:00Z",
              "1-2",
              "SDH",
              {"200", "0x3", "0x4"},
              "pass",
              sdh_map([](int clk, int, int) { return clk == 0; })},
         }),
         {},
         0,
         {"SDH 200 0x1 0x2 (4-bit bus): 1 board (by port), 1 passed run\n",
          "\nPassed on every board: 512 of 512, best window CLK 3 row 3, column 3 (margin 4: 7 by "
          "7 cells)\n"
          "CLK 0: 64, best window row 3, column 3 (margin 4: 7 by 7 cells)\n  rows 0-7: columns "
          "0-7\n"
          "CLK 1: 64, best window row 3, column 3 (margin 4: 7 by 7 cells)\n",
          "\n\nSDH 200 0x3 0x4 (4-bit bus): 2 boards (by port), 2 passed runs\n",
          "\nPassed on every board: 64 of 512, best window CLK 0 row 3, column 3 (margin 4: 7 by 7 "
          "cells)\n"
          "CLK 0: 64, best window row 3, column 3 (margin 4: 7 by 7 cells)\n  rows 0-7: columns "
          "0-7\nCLK 1: 0\n",
          "\nLargest margin: 4 cells at SDH 200 0x1 0x2 (4-bit bus), CLK 3 row 3, column 3\n"
          "Largest margin: 4 cells at SDH 200 0x3 0x4 (4-bit bus), CLK 0 row 3, column 3\n"},
         false,
         {{"CLK 1", 0, 0, "all"}},
         port_alone(3)},
    };
}

// Each test gets a directory of its own, made before it and handed to remove_unless_failed after
// it. The program is started there, so the logs are given by bare name and messages such as
// "r.jsonl:2:" can be compared exactly.
class WendrelYield : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = qv20test::make_temp_dir(); }
    void TearDown() override { qv20test::remove_unless_failed(dir_); }
    ProcessResult run(const Words& args) {
        Words argv = {WENDREL_YIELD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // The times in board names are local: UTC, as the logs write them.
        return qv20test::run_process(argv, dir_, {{"TZ", "UTC"}});
    }
    // Tests write the same name more than once: ReportFixtures puts each case into r.jsonl, so a
    // write has to replace the earlier text for the next case's line numbers to hold.
    void write(const std::string& name, const std::string& text) {
        qv20test::write_file(dir_ + "/" + name, text);
    }

    std::string dir_;
};

// All cases share one test and use EXPECT, so one that fails does not stop those after it, and the
// trace gives the name of the case at fault.
TEST_F(WendrelYield, ReportFixtures) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        write("r.jsonl", c.report);
        Words args = {"r.jsonl"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult r = run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.out_whole) {
            EXPECT_EQ(r.out, c.out_holds.at(0));
        }
        // Each piece is searched for from the start of the output, so their order in the list is
        // not checked. Text whose order matters has to stand in one piece, as the two "Largest
        // margin" lines do.
        for (const auto& piece : c.out_holds) {
            EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\nin\n" << r.out;
        }
        for (const auto& cell : c.cells) {
            EXPECT_EQ(printed_cell(r.out, cell), cell.text)
                << cell.heading << " row " << cell.row << " column " << cell.column;
        }
    }
}

// A mixed report narrowed by operation, time and board.
TEST_F(WendrelYield, ChoiceNarrowedByOperationTimeAndBoard) {
    // These SDH runs pass no cell but have the result "pass", so they count as passed runs: their
    // heading is printed and the status is 0. The choice is thus tested apart from what the maps
    // hold.
    const auto none = [](int, int, int) { return false; };
    write("r.jsonl", report({
                         sdh("2025-03-01T09:00:00Z", "1-1", sdh_map(none)),
                         sdh("2025-03-01T10:00:00Z", "1-2", sdh_map(none)),
                         spi("2025-03-01T11:00:00Z", "1-1", all_pass_spi()),
                         spi("2025-03-01T12:00:00Z", "1-3", all_pass_spi()),
                     }));
    // --since keeps a run at exactly the given time, so 10:00Z leaves the SDH run of 1-2. With an
    // offset, 10:30+01:00 is 09:30Z: the 09:00Z run is dropped and the 10:00Z one stays, where
    // reading 10:30 as UTC would lose both. The date 2025-03-02 is later than every run and leaves
    // nothing, hence no headings and status 2.
    const struct {
        Words options;
        std::vector<std::string> headings;
    } cases[] = {
        {{},
         {"SDH 200 0x1 0x2 (4-bit bus): 2 boards (by port), 2 passed runs",
          "SPI 100: 2 boards (by port), 2 passed runs"}},
        {{"--operation", "spi"}, {"SPI 100: 2 boards (by port), 2 passed runs"}},
        {{"--operation", "SDH"},
         {"SDH 200 0x1 0x2 (4-bit bus): 2 boards (by port), 2 passed runs"}},
        {{"--since", "2025-03-01T10:00:00Z"},
         {"SDH 200 0x1 0x2 (4-bit bus): 1 board (by port), 1 passed run",
          "SPI 100: 2 boards (by port), 2 passed runs"}},
        {{"--since", "2025-03-01T10:30+01:00"},
         {"SDH 200 0x1 0x2 (4-bit bus): 1 board (by port), 1 passed run",
          "SPI 100: 2 boards (by port), 2 passed runs"}},
        {{"--since", "2025-03-02"}, {}},
        {{"--board", "1-1", "1-3"},
         {"SDH 200 0x1 0x2 (4-bit bus): 1 board (by port), 1 passed run",
          "SPI 100: 2 boards (by port), 2 passed runs"}},
        {{"--board", "1-2", "--operation", "SPI"}, {}},
    };
    for (const auto& c : cases) {
        // The report comes before the options because --board takes every word after it: placed
        // last, r.jsonl would be read as one more board.
        Words args = {"r.jsonl"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProcessResult r = run(args);
        std::vector<std::string> headings;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 tests only the start of the line. The closing "Largest margin:
            // ... at SPI 100" also names the settings, but further in, and so is not taken for a
            // heading.
            if (line.rfind("SDH ", 0) == 0 || line.rfind("SPI ", 0) == 0) {
                headings.push_back(line);
            }
        }
        EXPECT_EQ(headings, c.headings);
        EXPECT_EQ(r.status, c.headings.empty() ? 2 : 0) << r.err;
    }
    // The board list takes every word up to "--".
    const ProcessResult listed = run({"--board", "1-2", "1-3", "--", "r.jsonl"});
    // Of the two boards chosen, 1-2 has only an SDH run and 1-3 only an SPI run, so each map is
    // left with one board. If "--" did not end the list, r.jsonl would be taken as a board and no
    // report would be given.
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("SDH 200 0x1 0x2 (4-bit bus): 1 board (by port), 1 passed run\n"),
              std::string::npos);
    EXPECT_NE(listed.out.find("SPI 100: 1 board (by port), 1 passed run\n"), std::string::npos);
}

// The latest run counts across files too; a file that cannot be read is told and the others
// are still summarised.
TEST_F(WendrelYield, SeveralReports) {
    // The newer file is named first on the command line, so a program that let the last line read
    // win would use the old run of 1-1, which passes no cell, and print 1/2. The expected "all"
    // shows that the time decides.
    write("new.jsonl", report({spi("2025-03-02T08:00:00Z", "1-1", all_pass_spi())}));
    write("old.jsonl",
          report({spi("2025-03-01T08:00:00Z", "1-1", spi_map([](int, int) { return false; })),
                  spi("2025-03-01T08:00:00Z", "1-2", all_pass_spi())}));
    const ProcessResult both = run({"new.jsonl", "old.jsonl"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.out.find("SPI 100: 2 boards (by port), 3 passed runs\n  all   all "),
              std::string::npos)
        << both.out;

    // A file that does not exist and a directory fail in different ways, opening and reading, and
    // each has its own message, in the order of the arguments. With new.jsonl still usable the
    // status is 1, not 2.
    const ProcessResult with_missing = run({"new.jsonl", "none.jsonl", "."});
    EXPECT_EQ(with_missing.status, 1);
    EXPECT_EQ(with_missing.err,
              "none.jsonl: cannot open: No such file or directory\n"
              ".: cannot read: is a directory\n" +
                  port_alone(1));
    EXPECT_NE(with_missing.out.find("SPI 100: 1 board (by port), 1 passed run\n"),
              std::string::npos);

    const ProcessResult only_missing = run({"none.jsonl"});
    EXPECT_EQ(only_missing.status, 2);
    EXPECT_EQ(only_missing.out, "");
}

// A results log as Windows PowerShell 5.1's "Get-Content r.jsonl > u.jsonl" writes it: UTF-16
// with a byte-order mark and CRLF. The file is refused once with its encoding named, not told
// line by line as not JSON.
TEST_F(WendrelYield, AUtf16LogIsNamedByItsEncoding) {
    const std::string text = report({spi("2025-03-01T08:00:00Z", "1-1", all_pass_spi())});
    std::string utf16;
    for (char c : text) {
        // Each "\n" becomes the four bytes 0D 00 0A 00. The length 2 is needed: built from the
        // literal alone, the string would end at its zero byte and lose half of the carriage
        // return.
        if (c == '\n') {
            utf16 += std::string("\r\0", 2);
        }
        // Low byte first, then zero, which is right only because the log is plain ASCII. The
        // braces make a string of these two characters.
        utf16 += std::string{c, '\0'};
    }
    write("r.jsonl", text);
    // The two bytes FF FE are the little-endian byte-order mark. The log is put in twice, so a
    // program that complained line by line would print more than the one message expected.
    write("u.jsonl", "\xFF\xFE" + utf16 + utf16);
    // Without the mark the encoding has to be recognised from the bytes themselves, and the
    // message is the same.
    write("bare.jsonl", utf16);
    const ProcessResult r = run({"r.jsonl", "u.jsonl", "bare.jsonl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "u.jsonl: cannot read: UTF-16 text, not the UTF-8 of a results log; save it as "
              "UTF-8\n"
              "bare.jsonl: cannot read: UTF-16 text, not the UTF-8 of a results log; save it as "
              "UTF-8\n" +
                  port_alone(1));
    EXPECT_NE(r.out.find("SPI 100: 1 board (by port), 1 passed run\n"), std::string::npos) << r.out;
}

// Each case ends with status 2, an empty output and the reason on standard error. The report
// exists and is sound, so where it is named, the refusal comes from the option and not from the
// file.
TEST_F(WendrelYield, UsageErrors) {
    write("r.jsonl", report({spi("2025-03-01T08:00:00Z", "1-1", all_pass_spi())}));
    // DDR is an operation known in the logs, but it has no map to choose. 2025-02-30 has the right
    // form but is no day of the calendar, so checking the digits alone would let it through, and
    // 10:00 is a time without a date.
    const struct {
        Words args;
        // Only a piece of the message. For a bad option that is just its name, so the rest of the
        // wording may change.
        std::string err_holds;
    } cases[] = {
        {{}, "REPORT (or --copies DIR) is required"},
        {{"r.jsonl", "--operation", "DDR"}, "--operation"},
        {{"r.jsonl", "--since", "2025-02-30"}, "'2025-02-30' is not an ISO 8601 time"},
        {{"r.jsonl", "--since", "10:00"}, "'10:00' is not an ISO 8601 time"},
        {{"r.jsonl", "--bogus"}, "--bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
    }
    // Help needs no report: it goes to standard output with status 0, where the same command line
    // without --help is the first error above.
    const ProcessResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--since"), std::string::npos);
}

}  // namespace
}  // namespace qv20::test
