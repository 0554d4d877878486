/*
 * Converts text files of hexadecimal numbers with do_txt_convert and checks the bytes of ddr.bin,
 * the printed output and the files left behind. An accepted line becomes four little-endian bytes,
 * in line order, while refused text raises ConversionError and leaves the old ddr.bin alone. Input
 * that cannot be read and output that cannot be written print a line and raise ExitRequest
 * instead. Comparing the full directory listing shows that no temporary file stays.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif
#include <string>

#include "base/exit_request.h"
#include "engine/operations.h"
#include "tests/support/work_dir.h"

namespace qv20 {
namespace {

using testing::WorkDir;
namespace fs = std::filesystem;

// The whole output of a successful run; it is compared for equality, so one more printed line
// would fail the test.
const std::string DONE = "Generate output image(s) in directory complete\n";
// Put in ddr.bin before runs that must fail. Finding it unchanged afterwards shows that the file
// was neither truncated nor partly replaced.
const std::string OLD = "old ddr.bin bytes";

struct Converted {
    const char* name;
    std::string text;
    std::string bytes;
};

class ConvertWrites : public WorkDir, public ::testing::WithParamInterface<Converted> {};

TEST_P(ConvertWrites, WordsInLineOrder) {
    write_file("params.txt", GetParam().text);
    // Longer than the 16 bytes of the longest expected output, so writing over the old file
    // without truncating it would show in the comparison.
    write_file("ddr.bin", "a longer old file that must not leave a tail");
    do_txt_convert("params.txt");
    EXPECT_EQ(read_file("ddr.bin"), GetParam().bytes);
    EXPECT_EQ(output_.out, DONE);
    EXPECT_EQ(entries(), (std::vector<std::string>{"ddr.bin", "params.txt"}));
}

// A line break ends a line and opens no new one: "1\n2\n" is two words, 8 bytes, and an empty file
// is none. \n, \r\n and a lone \r all count as one break and may be mixed in a file. Expected
// bytes that hold zeros are built with an explicit length, because a std::string made from the
// bare literal "\1\0\0\0" would stop after its first byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertWrites,
    ::testing::Values(Converted{"empty_file", "", ""},
                      Converted{"one", "1", std::string("\1\0\0\0", 4)},
                      Converted{"prefixed", "0xA5", std::string("\xA5\0\0\0", 4)},
                      Converted{"all_ones", "ffffffff", "\xFF\xFF\xFF\xFF"},
                      Converted{"little_endian", "0X12345678\n", "\x78\x56\x34\x12"},
                      Converted{"lf", "1\n2\n", std::string("\1\0\0\0\2\0\0\0", 8)},
                      Converted{"crlf", "1\r\n2\r\n", std::string("\1\0\0\0\2\0\0\0", 8)},
                      Converted{"cr", "1\r2\r", std::string("\1\0\0\0\2\0\0\0", 8)},
                      Converted{"mixed_ends", "1\n2\r3\r\n4",
                                std::string("\1\0\0\0\2\0\0\0\3\0\0\0\4\0\0\0", 16)},
                      Converted{"blanks_around", " \t0x10 \t\r\n", std::string("\x10\0\0\0", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    std::string text;
    // The full text of the exception. Bytes outside printable ASCII appear in it as \x and two
    // digits, so the two bytes C3 28 are shown as \xc3 followed by an opening parenthesis.
    std::string message;
};

class ConvertRefuses : public WorkDir, public ::testing::WithParamInterface<Refused> {};

TEST_P(ConvertRefuses, NamesTheLineAndLeavesDdrBin) {
    write_file("params.txt", GetParam().text);
    write_file("ddr.bin", OLD);
    // Only ConversionError is caught. An ExitRequest would leave the test body and be reported as
    // a failure, which keeps bad text apart from file faults.
    try {
        do_txt_convert("params.txt");
        FAIL() << "converted";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    EXPECT_EQ(read_file("ddr.bin"), OLD);
    // For refused text the message travels in the exception alone; nothing is printed, not even
    // the line of a successful run.
    EXPECT_EQ(output_.out, "");
    EXPECT_EQ(entries(), (std::vector<std::string>{"ddr.bin", "params.txt"}));
}

// "1\n" is one line, but "1\n\n" holds an empty second line and is refused. Some literals are
// split because an escape would otherwise swallow the digit after it: "\xBF1" is read as one
// hexadecimal escape and "\0" before "1" as the octal \01. The UTF-32 text starts with the same FF
// FE as the little-endian UTF-16 one, so the two zeros that follow must decide between them.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertRefuses,
    ::testing::Values(
        Refused{"too_wide", "100000000",
                "hexadecimal number '100000000' on line 1 does not fit in 32 bits"},
        Refused{"empty_line_at_end", "1\n\n", "invalid hexadecimal number '' on line 2"},
        Refused{"empty_line_at_end_crlf", "1\r\n\r\n", "invalid hexadecimal number '' on line 2"},
        Refused{"empty_line_at_end_cr", "1\r\r", "invalid hexadecimal number '' on line 2"},
        Refused{"lone_line_break", "\n", "invalid hexadecimal number '' on line 1"},
        Refused{"empty_line_inside", "1\n\n2\n", "invalid hexadecimal number '' on line 2"},
        Refused{"lf_then_crlf", "1\n\r\n", "invalid hexadecimal number '' on line 2"},
        Refused{"blank_line", "1\n \t\n", "invalid hexadecimal number ' \\x09' on line 2"},
        Refused{"two_numbers", "1 2", "invalid hexadecimal number '1 2' on line 1"},
        Refused{"comment", "1\n# speed\n", "invalid hexadecimal number '# speed' on line 2"},
        Refused{"negative", "5\n6\n-1",
                "negative hexadecimal number '-1' on line 3 is not allowed"},
        Refused{"nul_byte", std::string("1\n2\0\n", 5),
                "invalid hexadecimal number '2\\x00' on line 2"},
        Refused{"not_utf8", "\xC3\x28\n", "invalid hexadecimal number '\\xc3(' on line 1"},
        // What Windows editors and Windows PowerShell 5.1's ">" write: named, not shown as bytes.
        Refused{"utf8_with_mark",
                "\xEF\xBB\xBF"
                "1\r\n",
                "params.txt is UTF-8 text with a byte-order mark; save it as ASCII or UTF-8 "
                "without one"},
        Refused{"utf16_little_endian",
                std::string("\xFF\xFE"
                            "1\0\r\0\n\0",
                            8),
                "params.txt is UTF-16 text; save it as ASCII or UTF-8"},
        Refused{"utf16_big_endian",
                std::string("\xFE\xFF\0"
                            "1\0\n",
                            6),
                "params.txt is UTF-16 text; save it as ASCII or UTF-8"},
        Refused{"utf16_without_mark",
                std::string("1\0"
                            "2\0\n\0",
                            6),
                "params.txt is UTF-16 text; save it as ASCII or UTF-8"},
        Refused{"utf32",
                std::string("\xFF\xFE\0\0"
                            "1\0\0\0",
                            8),
                "params.txt is UTF-32 text; save it as ASCII or UTF-8"},
        // A lone zero byte is no encoding: the line that holds it is named.
        Refused{"zero_pair", std::string("1\n\0\0", 4),
                "invalid hexadecimal number '\\x00\\x00' on line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

using Convert = WorkDir;

TEST_F(Convert, OutputGoesToTheWorkingDirectory) {
    fs::create_directory("sub");
    write_file("sub/params.txt", "7\n");
    do_txt_convert("sub/params.txt");
    EXPECT_EQ(read_file("ddr.bin"), std::string("\7\0\0\0", 4));
    EXPECT_FALSE(fs::exists("sub/ddr.bin"));
}

TEST_F(Convert, UnreadableInputPrintsItsNameAsGiven) {
    fs::create_directory("a_dir");
    write_file("ddr.bin", OLD);
    // A missing file and a directory give the same line. "./a_dir/" shows that the name is echoed
    // as typed, without being normalized.
    for (const std::string name : {"missing.txt", "a_dir", "./a_dir/"}) {
        // Each round expects exactly one line, so the output of the round before has to go first.
        output_.clear();
        try {
            do_txt_convert(name);
            FAIL() << name;
        } catch (const ExitRequest& e) {
            EXPECT_TRUE(e.has_message()) << name;
            EXPECT_EQ(e.status(), 1);
        }
        EXPECT_EQ(output_.out, "Open " + name + " failed\n");
        EXPECT_EQ(read_file("ddr.bin"), OLD);
    }
}

TEST_F(Convert, DdrBinThatCannotBeReplacedStaysAndNoTemporaryIsLeft) {
    write_file("params.txt", "1\n");
    // A directory of this name can neither be opened for writing as a file nor be replaced by one,
    // and the file inside keeps it from being removed as an empty directory.
    fs::create_directory("ddr.bin");
    write_file("ddr.bin/keep", "x");
    EXPECT_THROW(do_txt_convert("params.txt"), ExitRequest);
    EXPECT_EQ(output_.out, "Create convert ddr file failed\n");
    EXPECT_EQ(read_file("ddr.bin/keep"), "x");
    EXPECT_EQ(entries(), (std::vector<std::string>{"ddr.bin", "params.txt"}));
}

#ifndef _WIN32
// A file size limit makes the write itself fail, also for root; the old ddr.bin must be whole.
TEST_F(Convert, FailedWriteKeepsTheOldDdrBin) {
    // 4096 numbers convert to 16384 bytes, far above the 1024-byte limit set below. The input is
    // longer still, so it must be written before the limit applies.
    std::string text;
    for (int i = 0; i < 4096; ++i) {
        text += "deadbeef\n";
    }
    write_file("params.txt", text);
    write_file("ddr.bin", OLD);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored the write returns an error that the converter can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept in a flag and checked after the limit and the signal handler are
    // restored, so that the checks and later tests run under the normal limit.
    bool raised = false;
    try {
        do_txt_convert("params.txt");
    } catch (const ExitRequest& e) {
        raised = e.has_message();
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(output_.out, "Create convert ddr file failed\n");
    EXPECT_EQ(read_file("ddr.bin"), OLD);
    EXPECT_EQ(entries(), (std::vector<std::string>{"ddr.bin", "params.txt"}));
}
#endif

}  // namespace
}  // namespace qv20
