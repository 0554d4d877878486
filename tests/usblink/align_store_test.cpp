/*
 * Tests how XUsbCom::set_align and get_align keep two alignment numbers in the .config file of the
 * current directory. Each test starts in a fresh directory from WorkDir, puts a file there or
 * none, calls the store and compares the file, the captured output and often the directory's
 * entries. Tables cover which stored texts count as equal, unreadable or unconvertible; single
 * tests cover failed writes and several threads. The current directory, the output capture and the
 * file size limit belong to the whole process, so these tests cannot run side by side within one.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "base/exit_request.h"
#include "tests/support/work_dir.h"
#include "usblink/xusbcom.h"

namespace qv20 {
namespace {

using testing::WorkDir;
namespace fs = std::filesystem;

// The exact text the store has to write, with its key order, its spacing and no newline at the
// end: 1 and 2 give {"nand_align": 1, "spinand_align": 2}. The rewritten cases compare against it
// byte for byte, so a change of the store's format has to be made here too.
std::string written_form(uint64_t nand, uint64_t spinand) {
    return "{\"nand_align\": " + std::to_string(nand) +
           ", \"spinand_align\": " + std::to_string(spinand) + "}";
}

// nand and spinand are what set_align is called with. A case without a file must have rewritten
// set, because the other branch of the test reads before.
struct SetCase {
    const char* name;
    std::optional<std::string> before;  // no .config when empty
    uint64_t nand;
    uint64_t spinand;
    bool rewritten;
};

class SetAlign : public WorkDir, public ::testing::WithParamInterface<SetCase> {
  protected:
    // An old time stamp makes a rewrite show even within the file system's time resolution.
    void put_config(const std::string& text) {
        write_file(".config", text);
        fs::last_write_time(".config", fs::last_write_time(".config") - std::chrono::hours(1));
    }
};

TEST_P(SetAlign, RewritesOnlyWhenAStoredValueDiffers) {
    const SetCase& c = GetParam();
    if (c.before) {
        put_config(*c.before);
    }
    // Taken after put_config has moved the time back, so that it is the old stamp which has to
    // survive.
    const auto stamp = c.before ? fs::last_write_time(".config") : fs::file_time_type{};
    XUsbCom::set_align(c.nand, c.spinand);
    if (c.rewritten) {
        EXPECT_EQ(read_file(".config"), written_form(c.nand, c.spinand));
    } else {
        EXPECT_EQ(read_file(".config"), *c.before);
        // In the "equal" case a rewrite would produce the same text, so only the time stamp can
        // show that the file was left alone.
        EXPECT_EQ(fs::last_write_time(".config"), stamp);
    }
    // A successful store prints nothing and leaves no other file beside .config.
    EXPECT_EQ(output_.out, "");
    EXPECT_EQ(entries(), std::vector<std::string>{".config"});
}

// Values are compared after conversion: 4096.9 counts as 4096, 1e1 as 10, true as 1 and the string
// "+131072" as 131072, so files holding these stay as they are. Text that is not readable JSON is
// replaced, not refused. In above_32_bits_differs, 0x200000000 and 0x300000000 have the same low
// 32 bits, all zero, so a comparison cut to 32 bits would wrongly find them equal.
INSTANTIATE_TEST_SUITE_P(
    Store, SetAlign,
    ::testing::Values(
        SetCase{"no_file", std::nullopt, 4096, 131072, true},
        SetCase{"empty_object", "{}", 4096, 131072, true},
        SetCase{"equal", written_form(4096, 131072), 4096, 131072, false},
        SetCase{"equal_other_order_and_spacing", "{ \"spinand_align\":2,\n\"nand_align\":1 }\n", 1,
                2, false},
        // A missing value is not the board's: rewritten whole.
        SetCase{"only_nand_equal", R"({"nand_align": 4096})", 4096, 131072, true},
        SetCase{"only_spinand_equal", R"({"spinand_align": 0})", 4096, 0, true},
        SetCase{"only_nand_differs", R"({"nand_align": 2048})", 4096, 131072, true},
        SetCase{"string_equal", R"({"nand_align": " 4096 ", "spinand_align": "+131072"})", 4096,
                131072, false},
        SetCase{"fraction_cut", R"({"nand_align": 4096.9, "spinand_align": 1e1})", 4096, 10, false},
        SetCase{"booleans", R"({"nand_align": true, "spinand_align": false})", 1, 0, false},
        SetCase{"negative_differs", R"({"nand_align": -4096, "spinand_align": 0})", 4096, 0, true},
        SetCase{"extra_key_one_differs",
                R"({"vendor": "x", "nand_align": 4096, "spinand_align": 1})", 4096, 131072, true},
        SetCase{"extra_key_all_equal", R"({"vendor": [1], "nand_align": 4096, "spinand_align": 7})",
                4096, 7, false},
        SetCase{"not_json", "nand_align=4096", 4096, 131072, true},
        SetCase{"empty_file", "", 4096, 131072, true},
        SetCase{"not_utf8", "{\"\xFF\": 1}", 1, 2, true},
        // The JSON ends at a NUL byte with more after it: not JSON, though its values are equal.
        SetCase{"nul_and_trailing_bytes",
                std::string(R"({"nand_align": 1, "spinand_align": 2})") + '\0' + "junk", 1, 2,
                true},
        SetCase{"number_beyond_double", R"({"nand_align": 1e400})", 1, 2, true},
        SetCase{"number_beyond_double_under_other_key",
                R"({"vendor": [-1e400], "nand_align": 1, "spinand_align": 2})", 1, 2, false},
        SetCase{"float_beyond_64_bits", R"({"nand_align": 1e30, "spinand_align": 2})", 1, 2, true},
        SetCase{"string_beyond_64_bits",
                R"({"nand_align": 1, "spinand_align": "18446744073709551616"})", 1, 2, true},
        SetCase{"negative_beyond_64_bits", R"({"nand_align": "-99999999999999999999"})", 1, 2,
                true},
        // Not JSON the store reads: nested too deep, under its own key or another.
        SetCase{"deep_under_other_key_1e5",
                R"({"nand_align": 1, "vendor": )" + std::string(100000, '[') +
                    std::string(100000, ']') + "}",
                1, 2, true},
        SetCase{"deep_value_1e6",
                R"({"nand_align": )" + std::string(1000000, '[') + std::string(1000000, ']') + "}",
                1, 2, true},
        SetCase{"above_32_bits", std::nullopt, 0x200000000ull, UINT64_MAX, true},
        SetCase{"above_32_bits_equal", written_form(0x200000000ull, UINT64_MAX), 0x200000000ull,
                UINT64_MAX, false},
        SetCase{"above_32_bits_differs", written_form(0x200000000ull, 0), 0x300000000ull, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

class SetAlignRefuses : public WorkDir, public ::testing::WithParamInterface<const char*> {};

// Unlike unreadable text, which set_align replaces, JSON that parses but holds a value it cannot
// convert is refused. The file stays as it was, and the error tells the user to remove or correct
// it.
TEST_P(SetAlignRefuses, UnconvertibleValueEndsWithoutTouchingTheFile) {
    const std::string before = GetParam();
    write_file(".config", before);
    try {
        XUsbCom::set_align(1, 2);
        FAIL() << "accepted " << before;
    } catch (const ExitRequest&) {
        FAIL() << "not a file error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("; remove .config or correct it"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(read_file(".config"), before);
    EXPECT_EQ(output_.out, "");
}

// The first three texts are valid JSON but not objects. Strings follow stricter rules than
// numbers: the number 4096.9 is cut in SetAlign, while the string "1.5" is refused here. Space may
// stand around a number, as in " 4096 ", but not between sign and digits, as in "- 1".
INSTANTIATE_TEST_SUITE_P(Store, SetAlignRefuses,
                         ::testing::Values("[1, 2]", "\"nand_align\"", "4096",
                                           R"({"nand_align": "abc"})", R"({"nand_align": null})",
                                           R"({"spinand_align": [2]})", R"({"nand_align": "1.5"})",
                                           R"({"nand_align": "0x10"})", R"({"nand_align": ""})",
                                           R"({"nand_align": "- 1"})"));

using AlignStore = WorkDir;

TEST_F(AlignStore, UnconvertibleValueNamesItsKey) {
    // The first key is fine and the second is not, so a message that just named the first key
    // would fail the test.
    write_file(".config", R"({"nand_align": 1, "spinand_align": {"a": 1}})");
    try {
        XUsbCom::set_align(1, 2);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"spinand_align\""), std::string::npos) << e.what();
    }
}

TEST_F(AlignStore, ConfigThatCannotBeReplacedReportsAndLeavesNoTemporary) {
    // A directory in the place of .config can neither be read as a file nor be overwritten by one,
    // which makes the store fail whatever rights the test runs with.
    fs::create_directory(".config");
    try {
        XUsbCom::set_align(1, 2);
        FAIL();
    } catch (const ExitRequest& e) {
        // The failure is reported in two ways, and both are checked: the exception carries a
        // message of its own, and the line for the user goes to standard output.
        EXPECT_TRUE(e.has_message());
    }
    EXPECT_EQ(output_.out, "Write .config failed. Please re-attach\n");
    EXPECT_TRUE(fs::is_directory(".config"));
    EXPECT_EQ(entries(), std::vector<std::string>{".config"});
}

// A file size limit makes the write fail also for root: the old file must stay whole.
TEST_F(AlignStore, FailedWriteKeepsTheOldConfig) {
    const std::string before = written_form(1, 2);
    write_file(".config", before);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG, whose text is the "File too large" expected below.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Eight bytes are fewer than any form the store writes. Only the soft limit is lowered,
    // because a process without privileges could not raise the hard limit again.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Keeps the message until the limit is restored, so that the checks and their output do not
    // run under it. If set_align does not throw ExitRequest, the string stays empty and the
    // comparison fails.
    std::string raised;
    try {
        XUsbCom::set_align(4096, 131072);
    } catch (const ExitRequest& e) {
        raised = e.text();
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    // The file the user knows, not the temporary one beside it.
    EXPECT_EQ(raised, "cannot write '.config': File too large");
    EXPECT_EQ(output_.out, "Write .config failed. Please re-attach\n");
    EXPECT_EQ(read_file(".config"), before);
    EXPECT_EQ(entries(), std::vector<std::string>{".config"});
}

// The expected numbers are signed, while set_align takes unsigned ones: a file edited by hand may
// hold negative values, and get_align returns them.
struct GetCase {
    const char* name;
    std::string text;
    int64_t nand;
    int64_t spinand;
};

class GetAlign : public WorkDir, public ::testing::WithParamInterface<GetCase> {};

// A key that is missing reads as 0, and reading prints nothing.
TEST_P(GetAlign, ConvertsValuesInFileOrder) {
    write_file(".config", GetParam().text);
    EXPECT_EQ(XUsbCom::get_align(), std::make_pair(GetParam().nand, GetParam().spinand));
    EXPECT_EQ(output_.out, "");
}

// Fractions are cut toward zero, not rounded down: -2.9 gives -2 and 2.9 gives 2. Other keys do
// not matter, even with a number like 1e400 that no double can hold. The last case uses both ends
// of the signed 64-bit range.
INSTANTIATE_TEST_SUITE_P(
    Store, GetAlign,
    ::testing::Values(
        GetCase{"empty_object", "{}", 0, 0},
        GetCase{"written_form", written_form(4096, 0x200000000ull), 4096, 0x200000000},
        GetCase{"one_key", R"({"spinand_align": 7})", 0, 7},
        GetCase{"strings", R"({"nand_align": " -5\n", "spinand_align": "+12"})", -5, 12},
        GetCase{"fractions_toward_zero", R"({"nand_align": -2.9, "spinand_align": 2.9})", -2, 2},
        GetCase{"booleans", R"({"nand_align": true, "spinand_align": false})", 1, 0},
        GetCase{"other_keys", R"({"x": null, "nand_align": 3, "y": []})", 3, 0},
        GetCase{"number_beyond_double_under_other_key", R"({"x": 1e400, "spinand_align": 3})", 0,
                3},
        GetCase{"int64_limits",
                R"({"nand_align": 9223372036854775807, "spinand_align": -9223372036854775808})",
                INT64_MAX, INT64_MIN}),
    [](const auto& info) { return std::string(info.param.name); });

// set_align replaces unreadable text, but get_align has no numbers to return for it and ends with
// an ExitRequest and a line for the user.
TEST_F(AlignStore, GetAlignWithoutReadableJsonReports) {
    for (const char* state :
         {"missing", "not_json", "deep_1e5", "deep_1e6", "directory", "nul_and_trailing_bytes"}) {
        std::error_code ignored;
        // Each state starts without .config, whether the one before left a file or a directory;
        // "missing" then leaves it so.
        fs::remove_all(".config", ignored);
        // Only the two deep states use this value.
        const std::size_t depth = std::string(state) == "deep_1e5" ? 100000 : 1000000;
        if (std::string(state) == "not_json") {
            write_file(".config", "{\"nand_align\": ");
        } else if (std::string(state).rfind("deep_", 0) == 0) {
            // A good nand_align follows the nested value, to show that the store does not return
            // numbers from a file it could not read to the end.
            write_file(".config", R"({"x": )" + std::string(depth, '[') + std::string(depth, ']') +
                                      R"(, "nand_align": 1})");
        } else if (std::string(state) == "nul_and_trailing_bytes") {
            write_file(".config", std::string(R"({"nand_align": 1})") + '\0' + "junk");
        } else if (std::string(state) == "directory") {
            fs::create_directory(".config");
        }
        // The capture adds up over the loop, so without this the second state would find the line
        // twice.
        output_.clear();
        try {
            XUsbCom::get_align();
            FAIL() << state;
        } catch (const ExitRequest& e) {
            EXPECT_TRUE(e.has_message()) << state;
        }
        EXPECT_EQ(
            output_.out,
            "Open/parsing .config failed. Please re-attach, or remove .config or correct it\n")
            << state;
    }
}

// 18446744073709551615 is refused here because it does not fit the signed result, although
// set_align accepts the same number as an equal stored value.
TEST_F(AlignStore, GetAlignRefusesUnconvertibleValues) {
    for (const char* text : {"[]", R"({"nand_align": "x"})", R"({"spinand_align": {}})",
                             R"({"nand_align": 18446744073709551615})", R"({"nand_align": -1e400})",
                             R"({"spinand_align": "99999999999999999999"})"}) {
        write_file(".config", text);
        // EXPECT_THROW checks only for runtime_error, so the inner handler records an ExitRequest
        // as a failure. It then throws the expected type, so that the mistake is reported once and
        // not twice.
        EXPECT_THROW(
            {
                try {
                    XUsbCom::get_align();
                } catch (const ExitRequest&) {
                    ADD_FAILURE() << "not a file error: " << text;
                    throw std::runtime_error("wrong kind");
                }
            },
            std::runtime_error)
            << text;
        // The error travels in the exception alone; the line for unreadable files must not appear
        // for these.
        EXPECT_EQ(output_.out, "") << text;
    }
}

// Boards served at once store from their own threads; every reader must see a whole file.
TEST_F(AlignStore, ConcurrentWritersAndReadersSeeWholeFiles) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Threads 0, 2 and 4 write, threads 1, 3 and 5 read.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; ++i) {
                try {
                    if (t % 2 == 0) {
                        // The shift puts the writer's number above the low 32 bits: thread 2
                        // stores 17179869184. spinand carries the round.
                        XUsbCom::set_align(uint64_t(t) << 33, i);
                    } else if (fs::exists(".config")) {
                        XUsbCom::get_align();
                    }
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(entries(), std::vector<std::string>{".config"});
    const auto [nand, spinand] = XUsbCom::get_align();
    // Each writer's last round stores 39, so that is the final value whichever thread finishes
    // last. nand tells which one it was: 0, 2 or 4, shifted by 33.
    EXPECT_EQ(spinand, 39);
    EXPECT_TRUE(nand == 0 || nand == int64_t{2} << 33 || nand == int64_t{4} << 33);
}

}  // namespace
}  // namespace qv20
