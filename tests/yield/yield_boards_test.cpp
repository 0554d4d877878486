// wendrel-yield on written logs: which boards make a map and how they are told apart, which
// runs share a map, lines read once whatever the file, and the answers for choosing settings
// (the ranking, the tables, the boards that failed a cell).

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/yield/report_fixture.h"

namespace qv20::test {
namespace {

using Words = std::vector<std::string>;
using nlohmann::ordered_json;
using qv20test::ProcessResult;
using qv20test::run_process;

std::vector<int> spi_cells(bool row0) {
    return spi_map([row0](int row, int) { return row0 || row > 0; });
}
std::vector<int> all_spi() {
    return spi_cells(true);
}

ReportLine spi(const std::string& time, const std::string& board, std::vector<int> map,
               ordered_json extra = ordered_json::object(), const std::string& result = "pass",
               Words arguments = {"100"}) {
    return {time, board, "SPI", std::move(arguments), result, std::move(map), std::move(extra)};
}

ReportLine sdh(const std::string& time, const std::string& board, Words arguments,
               ordered_json extra = ordered_json::object()) {
    return {time,
            board,
            "SDH",
            std::move(arguments),
            "pass",
            sdh_map([](int clk, int, int) { return clk < 2; }),
            std::move(extra)};
}

ordered_json in_session(const std::string& session, const std::string& host = "station-1") {
    return {{"session", session}, {"host", host}, {"serial", nullptr}, {"label", nullptr}};
}

std::string report(const std::vector<ReportLine>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += json_line(line);
    }
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool holds(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The lines that head a map ("SDH ...: 3 boards ...").
std::vector<std::string> headings(const std::string& out) {
    std::vector<std::string> found;
    for (const auto& line : lines_of(out)) {
        if ((line.rfind("SDH ", 0) == 0 || line.rfind("SPI ", 0) == 0) &&
            holds(line, " passed run")) {
            found.push_back(line);
        }
    }
    return found;
}

const std::string BY_SESSION_WARNING =
    " neither serial number nor label: their boards are told apart by port within each "
    "session of wendrel\n";

class YieldBoards : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = qv20test::make_temp_dir(); }
    ProcessResult run(const Words& args) {
        Words argv = {WENDREL_YIELD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // The times in board names are local: UTC, as the logs write them.
        return run_process(argv, dir_, {{"TZ", "UTC"}});
    }
    // Through the shell, for standard input and the environment.
    ProcessResult shell(const std::string& script) {
        // The program is $0 of the script.
        return run_process({"/bin/sh", "-c", script, WENDREL_YIELD_PATH}, dir_, {{"TZ", "UTC"}});
    }
    void write(const std::string& name, const std::string& text) {
        qv20test::write_file(dir_ + "/" + name, text);
    }
    // As gzip leaves it; `cut` bytes short when asked.
    void write_gz(const std::string& name, const std::string& text, std::size_t cut = 0) {
        const std::string path = dir_ + "/" + name;
        gzFile file = gzopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())),
                  static_cast<int>(text.size()));
        ASSERT_EQ(gzclose(file), Z_OK);
        if (cut > 0) {
            const std::string whole = qv20test::read_file(path);
            qv20test::write_file(path, whole.substr(0, whole.size() - cut));
        }
    }

    std::string dir_;
};

// Which boards a map has: every board with a run at its settings, told apart by serial
// number, label and port, or port within a session.
TEST_F(YieldBoards, EveryBoardWithARunCounts) {
    const auto failing_row0 = spi_cells(false);
    const struct {
        const char* name;
        std::string log;
        Words options;
        std::vector<std::string> out_holds;
        std::string err_holds;
    } cases[] = {
        // The three-board example: 1-3 only failed, so nothing passed on every board.
        {"a board with no passed run",
         report({spi("2026-12-18T10:00:00Z", "1-1", all_spi()),
                 spi("2026-12-18T10:00:00Z", "1-2", all_spi()),
                 spi("2026-12-18T10:00:00Z", "1-3", {}, {}, "fail")}),
         {},
         {"SPI 100: 3 boards (by port), 2 passed runs, 1 failed run\n"
          "No passed run, so failing every cell: 1-3 (10:00)\n  2/3   2/3 ",
          "\nPassed on every board: 0 of 96\n"},
         "warning: 3 runs have no serial number, label or session"},
        // 1-2 passed, then failed: its passed run counts, and the heading says so.
        {"a latest run that failed",
         report({spi("2026-12-18T10:00:00Z", "1-1", all_spi()),
                 spi("2026-12-18T10:00:00Z", "1-2", failing_row0),
                 spi("2026-12-18T11:00:00Z", "1-2", {}, {}, "fail")}),
         {},
         {"SPI 100: 2 boards (by port), 2 passed runs, 1 failed run\n"
          "Latest run failed, an earlier one passed and counts: 1-2 (11:00)\n  1/2 ",
          "Passed on every board: 88 of 96"},
         "warning: 3 runs have no serial number, label or session"},
        // Two batches of four boards at the same ports, one session each: the first batch
        // fails row 0. By port, the second batch's runs hide the first's.
        {"two batches at the same ports",
         report({spi("2026-12-18T10:00:00Z", "1-1", failing_row0, in_session("a1")),
                 spi("2026-12-18T10:00:00Z", "1-2", failing_row0, in_session("a1")),
                 spi("2026-12-18T10:00:00Z", "1-3", failing_row0, in_session("a1")),
                 spi("2026-12-18T10:00:00Z", "1-4", failing_row0, in_session("a1")),
                 spi("2026-12-18T11:00:00Z", "1-1", all_spi(), in_session("b2")),
                 spi("2026-12-18T11:00:00Z", "1-2", all_spi(), in_session("b2")),
                 spi("2026-12-18T11:00:00Z", "1-3", all_spi(), in_session("b2")),
                 spi("2026-12-18T11:00:00Z", "1-4", all_spi(), in_session("b2"))}),
         {},
         {"SPI 100: 8 boards (by port within a session), 8 passed runs\n"
          "  4/8   4/8   4/8   4/8   4/8   4/8   4/8   4/8 \n  all ",
          "Passed on every board: 88 of 96"},
         "warning: 8 runs have" + BY_SESSION_WARNING},
        {"two batches read by port",
         report({spi("2026-12-18T10:00:00Z", "1-1", failing_row0, in_session("a1")),
                 spi("2026-12-18T10:00:00Z", "1-2", failing_row0, in_session("a1")),
                 spi("2026-12-18T11:00:00Z", "1-1", all_spi(), in_session("b2")),
                 spi("2026-12-18T11:00:00Z", "1-2", all_spi(), in_session("b2"))}),
         {"--by-port"},
         {"SPI 100: 2 boards (by port), 4 passed runs\n  all ", "Passed on every board: 96 of 96"},
         ""},
        // A board moved to another port is one board by its serial number; the labelled
        // batches are boards of their own at the same port.
        {"serial numbers and labels",
         report({spi("2026-12-18T10:00:00Z", "1-1", failing_row0,
                     {{"session", "a1"}, {"serial", "QV-0001"}}),
                 spi("2026-12-18T11:00:00Z", "1-4", all_spi(),
                     {{"session", "b2"}, {"serial", "QV-0001"}}),
                 spi("2026-12-18T10:00:00Z", "1-2", failing_row0, {{"label", "lot-7"}}),
                 spi("2026-12-18T11:00:00Z", "1-2", all_spi(), {{"label", "lot-8"}})}),
         {},
         {"SPI 100: 3 boards (1 by serial number, 2 by label and port), 4 passed runs\n"
          "  2/3   2/3 ",
          "Passed on every board: 88 of 96"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("r.jsonl", c.log);
        Words args = {"r.jsonl"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& piece : c.out_holds) {
            EXPECT_TRUE(holds(r.out, piece)) << piece << "\nin\n" << r.out;
        }
        if (c.err_holds.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(holds(r.err, c.err_holds)) << r.err;
        }
    }
}

// The boards that failed a cell, named apart where a port served two sessions.
TEST_F(YieldBoards, FailsNamesTheBoards) {
    write("r.jsonl", report({spi("2026-12-18T10:00:00Z", "1-1", spi_cells(false), in_session("a1")),
                             spi("2026-12-18T10:00:00Z", "1-2", all_spi(), in_session("a1")),
                             spi("2026-12-18T11:00:00Z", "1-1", all_spi(), in_session("b2")),
                             spi("2026-12-18T11:00:00Z", "1-3", {}, in_session("b2"), "fail"),
                             sdh("2026-12-18T12:00:00Z", "1-1", {"200", "1", "2"})}));
    const ProcessResult spi_cell = run({"r.jsonl", "--fails", "0,5"});
    EXPECT_EQ(spi_cell.status, 0) << spi_cell.err;
    EXPECT_EQ(spi_cell.out,
              "SPI 100, row 0, column 5: 2 of 4 boards failed\n"
              "  1-1 (session a1)\n"
              "  1-3 (no passed run)\n");
    // An SDH cell names the clock setting; CLK 2 only failed.
    const ProcessResult sdh_cell = run({"r.jsonl", "--fails", "2,3,4"});
    EXPECT_EQ(sdh_cell.status, 0) << sdh_cell.err;
    EXPECT_EQ(sdh_cell.out,
              "SDH 200 0x1 0x2 (4-bit bus), CLK 2 row 3, column 4: 1 of 1 board failed\n  1-1\n");
    const ProcessResult none = run({"r.jsonl", "--fails", "12,0"});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(holds(none.err, "--fails 12,0: no map has this cell\n")) << none.err;
    for (const char* bad : {"3", "1,2,3,4", "a,b", "-1,2", "1,,2"}) {
        const ProcessResult refused = run({"r.jsonl", "--fails", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_TRUE(holds(refused.err, "is not ROW,COLUMN (SPI) or CLK,ROW,COLUMN (SDH)"))
            << refused.err;
    }
}

// Maps per operation, bus width and settings as numbers, in the numbers' order.
TEST_F(YieldBoards, MapsKeyedBySettings) {
    const ordered_json bits8 = {{"options", {{"words", {"8bit"}}, {"bus_width", 8}}}};
    const ordered_json bits4 = {{"options", {{"words", ordered_json::array()}, {"bus_width", 4}}}};
    write("r.jsonl", report({
                         sdh("2026-12-18T10:00:00Z", "1-1", {"200", "0x10", "0x2"}),
                         sdh("2026-12-18T10:00:00Z", "1-1", {"200", "0x1d", "0x2"}),
                         sdh("2026-12-18T10:00:00Z", "1-1", {"200", "0x1", "0x2"}, bits8),
                         // One setting however typed, and old lines are the 4-bit default.
                         sdh("2026-12-18T10:00:00Z", "1-1", {"200", "0x1", "0x2"}),
                         sdh("2026-12-18T10:00:00Z", "1-2", {"200", "1", "02"}, bits4),
                         sdh("2026-12-18T10:00:00Z", "1-1", {"200", "0x2", "0x2"}),
                         sdh("2026-12-18T10:00:00Z", "1-1", {"50", "0x2", "0x2"}),
                         spi("2026-12-18T10:00:00Z", "1-1", all_spi(), {}, "pass", {"25"}),
                         spi("2026-12-18T10:00:00Z", "1-1", all_spi(), {}, "pass", {"100"}),
                     }));
    const ProcessResult r = run({"r.jsonl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(headings(r.out), (std::vector<std::string>{
                                   "SDH 50 0x2 0x2 (4-bit bus): 1 board (by port), 1 passed run",
                                   "SDH 200 0x1 0x2 (4-bit bus): 2 boards (by port), 2 passed runs",
                                   "SDH 200 0x2 0x2 (4-bit bus): 1 board (by port), 1 passed run",
                                   "SDH 200 0x10 0x2 (4-bit bus): 1 board (by port), 1 passed run",
                                   "SDH 200 0x1d 0x2 (4-bit bus): 1 board (by port), 1 passed run",
                                   "SDH 200 0x1 0x2 (8-bit bus): 1 board (by port), 1 passed run",
                                   "SPI 25: 1 board (by port), 1 passed run",
                                   "SPI 100: 1 board (by port), 1 passed run",
                               }));
    write("odd.jsonl", report({sdh("2026-12-18T10:00:00Z", "1-1", {"200", "0x1", "0x2"},
                                   {{"options", {{"bus_width", 16}}}}),
                               sdh("2026-12-18T10:00:00Z", "1-1", {"200", "zz", "0x2"}),
                               // A run refused for its words reached no board: no line's fault.
                               spi("2026-12-18T10:00:00Z", "1-1", {}, {}, "error", {"fast"}),
                               spi("2026-12-18T10:00:00Z", "1-1", all_spi())}));
    const ProcessResult odd = run({"odd.jsonl", "--by-port"});
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(odd.err,
              "odd.jsonl:1: \"options\" \"bus_width\" 16 is not 4 or 8\n"
              "odd.jsonl:2: \"arguments\" [\"200\",\"zz\",\"0x2\"] are not settings of SDH\n");
    EXPECT_EQ(headings(odd.out),
              (std::vector<std::string>{"SPI 100: 1 board (by port), 1 passed run"}));
}

// A line counts once: in two files, twice in one, with syslog's blank before it, compressed
// by logrotate or not, on standard input.
TEST_F(YieldBoards, IdenticalLinesCountOnce) {
    const std::string first = json_line(spi("2026-12-18T10:00:00Z", "1-1", all_spi()));
    const std::string second = json_line(spi("2026-12-18T10:00:00Z", "1-2", all_spi()));
    write("a.jsonl", first + second + first);
    write("b.jsonl", " " + second);
    write_gz("a.jsonl.1.gz", first + second);
    const std::string counted_once = "SPI 100: 2 boards (by port), 2 passed runs\n";
    for (const Words& args : std::vector<Words>{{"a.jsonl"},
                                                {"a.jsonl", "a.jsonl"},
                                                {"a.jsonl", "b.jsonl"},
                                                {"a.jsonl.1.gz", "a.jsonl", "./a.jsonl"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProcessResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, counted_once.size()), counted_once);
    }
    const ProcessResult piped = shell("\"$0\" - b.jsonl < a.jsonl");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, counted_once.size()), counted_once);
    const ProcessResult zipped = shell("gzip -c a.jsonl | \"$0\" -");
    EXPECT_EQ(zipped.status, 0) << zipped.err;
    EXPECT_EQ(zipped.out.substr(0, counted_once.size()), counted_once);
    // A broken line on standard input is named as such.
    const ProcessResult broken = shell("printf '{\\n' | \"$0\" - a.jsonl");
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(holds(broken.err, "(standard input):1: not JSON")) << broken.err;
    // A compressed file cut short: the lines before the cut count, the file is named.
    write_gz("cut.jsonl.gz", first + second + std::string(4000, ' ') + "\n", 12);
    const ProcessResult cut = run({"cut.jsonl.gz"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(holds(
        cut.err, "cut.jsonl.gz: the gzip data ends early; the lines before the cut were read\n"))
        << cut.err;
    EXPECT_EQ(cut.out.substr(0, counted_once.size()), counted_once);
}

// --since without a zone is the machine's local time; --board that matches nothing says so;
// an operation wendrel does not have is a skipped line.
TEST_F(YieldBoards, SmallPoints) {
    write("r.jsonl",
          report({spi("2026-12-18T10:00:00Z", "1-1", all_spi()),
                  spi("2026-12-18T12:00:00Z", "1-2", all_spi(), {{"serial", "QV-9"}}, "pass")}));
    // POSIX TZ "EET-2" is two hours east of UTC: 13:00 there is 11:00Z.
    const ProcessResult east = shell("TZ=EET-2 \"$0\" r.jsonl --since 2026-12-18T13:00");
    EXPECT_EQ(east.status, 0) << east.err;
    EXPECT_EQ(headings(east.out),
              (std::vector<std::string>{"SPI 100: 1 board (by serial number), 1 passed run"}));
    const ProcessResult utc = shell("TZ=UTC0 \"$0\" r.jsonl --since 2026-12-18T13:00");
    EXPECT_EQ(utc.status, 2);
    const ProcessResult zoned = shell("TZ=EET-2 \"$0\" r.jsonl --since 2026-12-18T09:00Z");
    EXPECT_EQ(headings(zoned.out).size(), 1u);
    EXPECT_TRUE(holds(zoned.out, "SPI 100: 2 boards")) << zoned.out;

    const ProcessResult boards = run({"r.jsonl", "--board", "1-1", "9-9", "QV-9", "--"});
    EXPECT_EQ(boards.status, 1);
    EXPECT_TRUE(holds(boards.err, "--board 9-9: no SDH or SPI run of this board\n")) << boards.err;
    EXPECT_TRUE(holds(boards.out, "SPI 100: 2 boards")) << boards.out;

    write("ops.jsonl", json_line({"2026-12-18T10:00:00Z", "1-1", "FLASH", {"1"}, "pass", {}}) +
                           json_line(spi("2026-12-18T10:00:00Z", "1-1", all_spi())));
    const ProcessResult ops = run({"ops.jsonl", "--by-port"});
    EXPECT_EQ(ops.status, 1);
    EXPECT_EQ(ops.err, "ops.jsonl:1: \"operation\" \"FLASH\" is not one of wendrel's\n");
}

// Three settings of SPI: the ranking, most cells passed on every board first, and the tables
// parsed back.
class YieldAnswers : public YieldBoards {
  protected:
    void SetUp() override {
        YieldBoards::SetUp();
        const auto rows_from = [](int first) {
            return spi_map([first](int row, int) { return row >= first; });
        };
        write("r.jsonl", report({
                             spi("2026-12-18T10:00:00Z", "1-1", rows_from(6), {}, "pass", {"50"}),
                             spi("2026-12-18T10:00:00Z", "1-2", rows_from(8), {}, "pass", {"50"}),
                             spi("2026-12-18T10:00:00Z", "1-1", all_spi(), {}, "pass", {"100"}),
                             spi("2026-12-18T10:00:00Z", "1-2", rows_from(2), {}, "pass", {"100"}),
                             spi("2026-12-18T10:00:00Z", "1-1", {}, {}, "fail", {"200"}),
                         }));
    }
};

TEST_F(YieldAnswers, Rank) {
    const ProcessResult r = run({"r.jsonl", "--rank", "--by-port"});
    EXPECT_EQ(r.status, 0) << r.err;
    // SPI 100: rows 2-11 on both; rows 5-8 of columns 3 and 4 are 4 from row 1 and from the
    // side edges, row 6 column 3 the lower nearest their middle. SPI 50: rows 8-11; row 9 of
    // columns 1-6 is 2 from row 7 and the edges, column 3 the lower nearest their middle.
    EXPECT_EQ(
        r.out,
        "SPI 100: 2 boards, 80 of 96 on every board, margin 4: 7 by 7 cells at row 6, column 3\n"
        "SPI 50: 2 boards, 32 of 96 on every board, margin 2: 3 by 3 cells at row 9, column 3\n"
        "SPI 200: 1 board, 0 of 96 on every board\n"
        "\n"
        "Largest margin: 4 cells at SPI 100, row 6, column 3\n");
}

TEST_F(YieldAnswers, CsvAndJson) {
    const ProcessResult csv = run({"r.jsonl", "--format", "csv", "--by-port"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    const auto rows = lines_of(csv.out);
    ASSERT_EQ(rows.size(), 1u + 3 * 96);
    EXPECT_EQ(rows[0],
              "operation,bus_width,speed,pj_dsl,pj_dsh,clock,row,column,boards_passed,"
              "boards_tested,margin");
    // In the maps' order: SPI 50, 100, 200, row by row.
    EXPECT_EQ(rows[1], "SPI,,50,,,,0,0,0,2,0");
    EXPECT_EQ(rows[1 + 96 + 5 * 8 + 3], "SPI,,100,,,,5,3,2,2,4");
    EXPECT_EQ(rows[1 + 96 + 2 * 8 + 3], "SPI,,100,,,,2,3,2,2,1");
    EXPECT_EQ(rows[1 + 96 + 1 * 8 + 0], "SPI,,100,,,,1,0,1,2,0");
    EXPECT_EQ(rows[1 + 2 * 96 + 95], "SPI,,200,,,,11,7,0,1,0");
    for (const auto& row : rows) {
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), 10) << row;
    }

    const ProcessResult json = run({"r.jsonl", "--format", "json", "--by-port"});
    EXPECT_EQ(json.status, 0) << json.err;
    const auto objects = lines_of(json.out);
    ASSERT_EQ(objects.size(), 3u * 96);
    int every = 0;
    for (const auto& text : objects) {
        const auto object = nlohmann::json::parse(text);
        EXPECT_EQ(object.at("operation"), "SPI");
        EXPECT_TRUE(object.at("bus_width").is_null());
        EXPECT_TRUE(object.at("clock").is_null());
        every += object.at("boards_passed") == object.at("boards_tested") ? 1 : 0;
    }
    EXPECT_EQ(every, 32 + 80);
    const auto cell = nlohmann::json::parse(objects[96 + 5 * 8 + 3]);
    EXPECT_EQ(cell.at("settings"), nlohmann::json({{"speed", 100}}));
    EXPECT_EQ(cell.at("row"), 5);
    EXPECT_EQ(cell.at("column"), 3);
    EXPECT_EQ(cell.at("boards_passed"), 2);
    EXPECT_EQ(cell.at("boards_tested"), 2);
    EXPECT_EQ(cell.at("margin"), 4);
}

// An SDH table names the bus width, the three settings and the clock setting.
TEST_F(YieldBoards, SdhTable) {
    write("r.jsonl", report({sdh("2026-12-18T10:00:00Z", "1-1", {"200", "0x1", "0x2"},
                                 {{"options", {{"bus_width", 8}}}})}));
    const auto rows = lines_of(run({"r.jsonl", "--format", "csv"}).out);
    ASSERT_EQ(rows.size(), 1u + 512);
    EXPECT_EQ(rows[1 + 64 + 9], "SDH,8,200,0x1,0x2,1,1,1,1,1,2");
    const auto objects = lines_of(run({"r.jsonl", "--format", "JSON"}).out);
    ASSERT_EQ(objects.size(), 512u);
    const auto cell = nlohmann::json::parse(objects[2 * 64]);
    EXPECT_EQ(cell.at("bus_width"), 8);
    EXPECT_EQ(cell.at("clock"), 2);
    EXPECT_EQ(cell.at("boards_passed"), 0);
    EXPECT_EQ(cell.at("settings"), nlohmann::json({{"speed", 200}, {"pj_dsl", 1}, {"pj_dsh", 2}}));
}

const std::string SESSION_A = "17f1d391a41f0d6b9f1c2a7e04b3d5a8";
const std::string SESSION_B = "9f1c2a7e04b3d5a817f1d391a41f0d6b";

// --watch: each plug-in at a port is a board of its own within the session.
TEST_F(YieldBoards, PlugInsAreBoards) {
    std::vector<ReportLine> lines;
    for (int plug = 1; plug <= 3; ++plug) {
        ordered_json extra = in_session(SESSION_A);
        extra["plug"] = plug;
        lines.push_back(spi("2026-12-18T10:0" + std::to_string(plug) + ":00Z", "1-1",
                            plug == 2 ? std::vector<int>{} : all_spi(), extra,
                            plug == 2 ? "fail" : "pass"));
    }
    // A line older than the field reads as before.
    lines.push_back(spi("2026-12-18T10:05:00Z", "1-2", all_spi(), in_session(SESSION_A)));
    write("r.jsonl", report(lines));
    const ProcessResult r = run({"r.jsonl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).at(0),
              "SPI 100: 4 boards (3 by port and plug-in within a session, 1 by port within a "
              "session), 3 passed runs, 1 failed run");
    EXPECT_EQ(lines_of(r.out).at(1),
              "No passed run, so failing every cell: 1-1 (plug-in 2, 10:02)");
    // Only the line without plug-in is warned of.
    EXPECT_EQ(r.err, "warning: 1 run has" + BY_SESSION_WARNING);
    write("bad.jsonl", report({spi("2026-12-18T10:00:00Z", "1-1", all_spi(), {{"plug", "2"}})}));
    const ProcessResult bad = run({"bad.jsonl"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(holds(bad.err, "bad.jsonl:1: \"plug\" \"2\" is not a count of plug-ins\n"))
        << bad.err;
}

// wendrel --all with 1-3 failing, then wendrel -p 1-3 passing: by default the board of the
// second session is a new one and the first is named with its session and time; with --retest
// it is the failed board re-tested.
TEST_F(YieldBoards, ARetestInANewSession) {
    write("r.jsonl",
          report({spi("2026-12-18T10:02:00Z", "1-1", all_spi(), in_session(SESSION_A)),
                  spi("2026-12-18T10:02:00Z", "1-2", all_spi(), in_session(SESSION_A)),
                  spi("2026-12-18T10:02:00Z", "1-3", {}, in_session(SESSION_A), "fail"),
                  spi("2026-12-18T10:15:00Z", "1-3", all_spi(), in_session(SESSION_B))}));
    const ProcessResult ghost = run({"r.jsonl"});
    EXPECT_EQ(ghost.status, 0) << ghost.err;
    EXPECT_EQ(lines_of(ghost.out).at(0),
              "SPI 100: 4 boards (by port within a session), 3 passed runs, 1 failed run");
    EXPECT_EQ(lines_of(ghost.out).at(1),
              "No passed run, so failing every cell: 1-3 (session 17f1d391, 10:02)");
    EXPECT_TRUE(holds(ghost.out, "\nPassed on every board: 0 of 96\n")) << ghost.out;
    const ProcessResult retest = run({"r.jsonl", "--retest"});
    EXPECT_EQ(retest.status, 0) << retest.err;
    EXPECT_EQ(lines_of(retest.out).at(0),
              "SPI 100: 3 boards (by port within a session), 3 passed runs, 1 failed run");
    EXPECT_EQ(lines_of(retest.out).at(1),
              "Re-tested later at its port, counted as one board: 1-3 (10:02, re-tested 10:15)");
    EXPECT_TRUE(holds(retest.out, "\nPassed on every board: 96 of 96,")) << retest.out;
    // A board that passed before is no re-test's: the next board at its port is new.
    write("two.jsonl",
          report({spi("2026-12-18T10:02:00Z", "1-3", all_spi(), in_session(SESSION_A)),
                  spi("2026-12-18T10:15:00Z", "1-3", {}, in_session(SESSION_B), "fail")}));
    const ProcessResult passed_first = run({"two.jsonl", "--retest"});
    EXPECT_EQ(lines_of(passed_first.out).at(0),
              "SPI 100: 2 boards (by port within a session), 1 passed run, 1 failed run");
    // Runs on two days show their dates.
    write("days.jsonl",
          report({spi("2026-12-18T10:02:00Z", "1-3", {}, in_session(SESSION_A), "fail"),
                  spi("2026-12-19T08:00:00Z", "1-3", all_spi(), in_session(SESSION_B))}));
    EXPECT_EQ(lines_of(run({"days.jsonl"}).out).at(1),
              "No passed run, so failing every cell: 1-3 (session 17f1d391, 2026-12-18 10:02)");
}

// The names in a heading: in natural order, the eleventh when it is the last, the host of
// label boards that would read alike.
TEST_F(YieldBoards, NamesInTheHeading) {
    const struct {
        int boards;
        std::string line;
    } cases[] = {
        {11,
         "No passed run, so failing every cell: 1-1 (10:00), 1-2 (10:00), 1-3 (10:00), 1-4 "
         "(10:00), 1-5 (10:00), 1-6 (10:00), 1-7 (10:00), 1-8 (10:00), 1-9 (10:00), 1-10 "
         "(10:00), 1-11 (10:00)"},
        {12,
         "No passed run, so failing every cell: 1-1 (10:00), 1-2 (10:00), 1-3 (10:00), 1-4 "
         "(10:00), 1-5 (10:00), 1-6 (10:00), 1-7 (10:00), 1-8 (10:00), 1-9 (10:00), 1-10 "
         "(10:00) and 2 more"},
    };
    for (const auto& c : cases) {
        std::vector<ReportLine> lines = {spi("2026-12-18T10:00:00Z", "2-1", all_spi())};
        for (int port = c.boards; port >= 1; --port) {
            lines.push_back(
                spi("2026-12-18T10:00:00Z", "1-" + std::to_string(port), {}, {}, "fail"));
        }
        write("r.jsonl", report(lines));
        EXPECT_EQ(lines_of(run({"r.jsonl"}).out).at(1), c.line);
    }
    const auto labelled = [](const std::string& host) {
        return ordered_json{{"session", SESSION_A}, {"host", host}, {"label", "lot-7"}};
    };
    write("hosts.jsonl",
          report({spi("2026-12-18T10:00:00Z", "1-2", {}, labelled("station-2"), "fail"),
                  spi("2026-12-18T10:00:00Z", "1-2", {}, labelled("station-1"), "fail")}));
    const ProcessResult hosts = run({"hosts.jsonl", "--fails", "0,0"});
    EXPECT_EQ(hosts.out,
              "SPI 100, row 0, column 0: 2 of 2 boards failed\n"
              "  lot-7 1-2 (host station-1) (no passed run)\n"
              "  lot-7 1-2 (host station-2) (no passed run)\n");
}

// --until with --since: the runs of a window of time.
TEST_F(YieldBoards, UntilEndsTheRunsTaken) {
    write("r.jsonl", report({spi("2026-12-18T09:00:00Z", "1-1", all_spi()),
                             spi("2026-12-18T10:00:00Z", "1-2", all_spi()),
                             spi("2026-12-18T11:00:00Z", "1-3", all_spi())}));
    const ProcessResult r =
        run({"r.jsonl", "--since", "2026-12-18T09:30Z", "--until", "2026-12-18T11:00Z"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(headings(r.out),
              std::vector<std::string>{"SPI 100: 1 board (by port), 1 passed run"});
    const ProcessResult bad = run({"r.jsonl", "--until", "tomorrow"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(holds(bad.err, "'tomorrow' is not an ISO 8601 time")) << bad.err;
}

// --rank, --fails and --format csv|json each print in place of the maps: two are refused.
TEST_F(YieldBoards, ConflictingModesAreRefused) {
    write("r.jsonl", report({spi("2026-12-18T10:00:00Z", "1-1", all_spi())}));
    for (const Words& args : std::vector<Words>{{"--rank", "--format", "csv"},
                                                {"--rank", "--fails", "0,0"},
                                                {"--fails", "0,0", "--format", "json"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Words all = {"r.jsonl"};
        all.insert(all.end(), args.begin(), args.end());
        const ProcessResult r = run(all);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(holds(r.err, "each prints in place of the maps; give one of them")) << r.err;
    }
}

// --rank: each operation and bus width on its own, the largest share of the map first: SPI
// 100, whole, no longer below SDH's 256 of 512.
TEST_F(YieldBoards, RankWithinOperationAndBusWidth) {
    const auto rows_from = [](int first) {
        return spi_map([first](int row, int) { return row >= first; });
    };
    const ReportLine half_sdh{
        "2026-12-18T10:00:00Z", "1-1",  "SDH",
        {"200", "0x1", "0x2"},  "pass", sdh_map([](int clk, int, int) { return clk < 4; })};
    write("r.jsonl", report({spi("2026-12-18T10:00:00Z", "1-1", rows_from(6), {}, "pass", {"50"}),
                             spi("2026-12-18T10:00:00Z", "1-1", all_spi(), {}, "pass", {"100"}),
                             half_sdh, sdh("2026-12-18T10:00:00Z", "1-1", {"200", "0x3", "0x2"})}));
    const ProcessResult r = run({"r.jsonl", "--rank"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0].substr(0, lines[0].find(',')), "SDH 200 0x1 0x2 (4-bit bus): 1 board")
        << r.out;
    EXPECT_EQ(lines[1].substr(0, lines[1].find(',')), "SDH 200 0x3 0x2 (4-bit bus): 1 board")
        << r.out;
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(
        lines[3],
        "SPI 100: 1 board, 96 of 96 on every board, margin 4: 7 by 7 cells at row 5, column 3");
    EXPECT_EQ(lines[4].substr(0, 32), "SPI 50: 1 board, 48 of 96 on eve") << r.out;
}

}  // namespace
}  // namespace qv20::test
