#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qv20::test {
namespace {

namespace fs = std::filesystem;
using qv20test::make_temp_dir;
using qv20test::ProcessResult;
using qv20test::read_file;
using qv20test::run_process;
using qv20test::write_file;
using Words = std::vector<std::string>;

enum class Match { exact, contains, nonempty };

struct Case {
    Words args;
    int status;
    std::string out;
    std::string err;
    Match out_match = Match::exact;
    Match err_match = Match::exact;
};

constexpr const char* HELP = "Usage: wendrel";
constexpr const char* VERSION_TEXT =
    "Wendrel v0.37\nCopyright (C) 2026 Tessaly Tools. All rights reserved.\n";

void expect_text(const std::string& actual, const std::string& expected, Match match) {
    switch (match) {
        case Match::exact:
            EXPECT_EQ(actual, expected);
            break;
        case Match::contains:
            EXPECT_NE(actual.find(expected), std::string::npos) << actual;
            break;
        case Match::nonempty:
            EXPECT_FALSE(actual.empty());
            break;
    }
}

std::string show(const Words& words) {
    std::string text = "wendrel";
    for (const auto& w : words) {
        text += " '" + w + "'";
    }
    return text;
}

// A working directory with an init blob whose calibration firmware is missing, a directory and
// nothing else.
class WendrelProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        write_file(dir_ + "/init.bin", "1\n2\n");
        fs::create_directory(dir_ + "/adir");
    }
    void TearDown() override { fs::remove_all(dir_); }

    ProcessResult run(const Words& args) {
        Words argv = {WENDREL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, dir_);
    }

    std::string dir_;
};

TEST_F(WendrelProcess, AnswersEachCommandLine) {
    const Match C = Match::contains;
    const Match ANY = Match::nonempty;
    const Case cases[] = {
        {{}, 0, HELP, "", C},
        {{"-h"}, 0, HELP, "", C},
        {{"--help"}, 0, "Test Speed", "", C},
        {{"-v"}, 0, VERSION_TEXT, ""},
        {{"-o", "800", "--version"}, 0, VERSION_TEXT, ""},
        // The command line's own refusals: status 2, never a success. The option word is
        // checked before anything else and echoed as typed.
        {{"-o", "fast", "-a", "init.bin"}, 2, "Unknown option: fast\n", ""},
        {{"-o", "Fast", "-w", "nand", "1"}, 2, "Unknown option: Fast\n", ""},
        {{"-v", "-o", "x", "800"}, 2, "Unknown option: x\n", ""},
        {{"-o", "", "-v"}, 2, "Unknown option: \n", ""},
        {{"-a"}, 2, "Please assign a DDR ini file\n", ""},
        {{"-a", "-w", "DDR", "img.bin", "100"}, 2, "Please assign a DDR ini file\n", ""},
        {{"-a", "-c"}, 2, "Please assign a DDR ini file\n", ""},
        {{"-c"}, 2, "No config file assigned\n", ""},
        {{"-w", "DDR"}, 2, "At lease take 2 arguments\n", ""},
        {{"-a", "init.bin", "-w", "DDR"}, 3, "Cannot find firmware\n", ""},
        {{"-w", "nand", "1"}, 1, "", "Unknown storage media NAND\n"},
        {{"-w", "DDR", "img.bin"}, 1, "DDR\n", "DDR takes 3 words: DDR IMAGE LENGTH\n"},
        {{"-w", "sdh", "200", "0"}, 1, "SDH\n", "SDH takes 4 words: SDH SPEED PJ_DSL PJ_DSH\n"},
        {{"-w", "SDH", "200"}, 1, "SDH\n", "SDH takes 4 words: SDH SPEED PJ_DSL PJ_DSH\n"},
        // No action named.
        {{"cfg.txt"}, 0, "", ""},
        {{"-o", "800"}, 0, "", ""},
        {{"-o", "800", "cfg.txt"}, 0, "", ""},
        // Malformed lines: the parser's answer.
        {{"-x"}, 2, "", HELP, Match::exact, C},
        {{"-c", "-w", "DDR", "a", "b"}, 2, "", HELP, Match::exact, C},
        {{"-v", "-c"}, 2, "", HELP, Match::exact, C},
        {{"-o"}, 2, "", HELP, Match::exact, C},
        {{"-w"}, 2, "", HELP, Match::exact, C},
        {{"a.txt", "b.txt"}, 2, "", HELP, Match::exact, C},
        // An empty word where a board, a file or a label is named is refused, never taken as
        // "not given" (a station script's unset variable).
        {{"-p", "", "-w", "SPI", "100"},
         2,
         "",
         "--port: expected a word, not an empty one",
         Match::exact,
         C},
        {{"--report", "", "-w", "SPI", "100"},
         2,
         "",
         "--report: expected a word, not an empty one",
         Match::exact,
         C},
        {{"--label", "", "-w", "SPI", "100"},
         2,
         "",
         "--label: expected a word, not an empty one",
         Match::exact,
         C},
        // Decimal seconds only.
        {{"--timeout", "0x3", "-w", "SPI", "100"},
         2,
         "",
         "not a number of seconds: 0x3",
         Match::exact,
         C},
        {{"--timeout", "abc", "-w", "SPI", "100"},
         2,
         "",
         "not a number of seconds: abc",
         Match::exact,
         C},
        {{"--timeout", "86401", "-w", "SPI", "100"},
         2,
         "",
         "not in range 1 to 86400: 86401",
         Match::exact,
         C},
        {{"--timeout", "00", "-w", "SPI", "100"},
         2,
         "",
         "not in range 1 to 86400: 00",
         Match::exact,
         C},
        // The list takes nothing else.
        {{"--list", "-o", "8bit"}, 2, "", "--option excludes --list", Match::exact, C},
        {{"--list", "--report", "r.jsonl"}, 2, "", "--list excludes --report", Match::exact, C},
        {{"--list", "--label", "x"}, 2, "", "--list excludes --label", Match::exact, C},
        {{"--list", "cfg.txt"}, 2, "", "CONFIG excludes --list", Match::exact, C},
        // The operations' own ends.
        {{"-a", "missing.bin", "-w", "DDR", "img.bin", "100"}, 3, "Cannot find missing.bin\n", ""},
        {{"init.bin", "-a", "-c"}, 3, "Cannot find firmware\n", ""},
        {{"-c", "missing.txt"}, 1, "Open missing.txt failed\n", "", Match::exact, ANY},
        {{"-c", "adir"}, 1, "Open adir failed\n", "", Match::exact, ANY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.args));
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << "out: " << r.out << "err: " << r.err;
        expect_text(r.out, c.out, c.out_match);
        expect_text(r.err, c.err, c.err_match);
    }
    // An attach that ended must keep the conversion from running.
    EXPECT_FALSE(fs::exists(dir_ + "/ddr.bin"));
}

// A name in brackets is a file name like any other, with or without a comma in it.
TEST_F(WendrelProcess, ConvertsIntoWorkingDirectory) {
    write_file(dir_ + "/[old,new]", "1\n2\n");
    for (const char* name : {"init.bin", "[old,new]"}) {
        SCOPED_TRACE(name);
        fs::remove(dir_ + "/ddr.bin");
        const ProcessResult r = run({"-c", name});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "Generate output image(s) in directory complete\n");
        EXPECT_EQ(read_file(dir_ + "/ddr.bin"), std::string("\x01\0\0\0\x02\0\0\0", 8));
    }
}

// A parameter text as Windows PowerShell 5.1's "Get-Content a.txt > p.txt" writes it: UTF-16
// with a byte-order mark. It is refused with its encoding named, as on every system.
TEST_F(WendrelProcess, NamesTheEncodingOfATextItCannotRead) {
    write_file(dir_ + "/p.txt", std::string("\xFF\xFE"
                                            "1\0\r\0\n\0",
                                            8));
    write_file(dir_ + "/bom.txt",
               "\xEF\xBB\xBF"
               "1\n");
    const ProcessResult utf16 = run({"-c", "p.txt"});
    EXPECT_EQ(utf16.status, 1);
    EXPECT_EQ(utf16.out, "");
    EXPECT_EQ(utf16.err, "p.txt is UTF-16 text; save it as ASCII or UTF-8\n");
    const ProcessResult bom = run({"-c", "bom.txt"});
    EXPECT_EQ(bom.status, 1);
    EXPECT_EQ(bom.err,
              "bom.txt is UTF-8 text with a byte-order mark; save it as ASCII or UTF-8 without "
              "one\n");
    EXPECT_FALSE(fs::exists(dir_ + "/ddr.bin"));
}

// The same parameter text gives the same ddr.bin on every system: the Windows build's tests
// convert this file too and compare with the same bytes.
TEST_F(WendrelProcess, ConvertsTheSharedFixtureToItsBytes) {
    const std::string fixtures = QV20_FIXTURES;
    fs::copy_file(fixtures + "/ddr_param.txt", dir_ + "/ddr_param.txt");
    const ProcessResult r = run({"-c", "ddr_param.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ + "/ddr.bin"), read_file(fixtures + "/ddr_param.bin"));
}

}  // namespace
#ifndef _WIN32
// A results log that is a FIFO is refused at once, never waited for; a DDR parameter text
// that is one waits for its writer, and Ctrl+C meanwhile is a stop like any other, the old
// ddr.bin kept.
TEST_F(WendrelProcess, CtrlCWhileAnOpenWaitsIsAStop) {
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    const ProcessResult report = run({"-w", "SPI", "100", "--report", "fifo"});
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.err, "cannot open the report 'fifo': a FIFO, not a regular file\n");
    write_file(dir_ + "/ddr.bin", "old");
    const ProcessResult r =
        run_process({"/bin/sh", "-c",
                     std::string("'") + WENDREL_PATH +
                         "' -c fifo & pid=$!; sleep 0.3; kill -INT $pid; wait $pid"},
                    dir_);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.err, "Interrupted\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir_ + "/ddr.bin"), "old");
}
#endif

}  // namespace qv20::test
