/*
 * Checks the number parsers parse_hex, parse_dec and parse_prefixed with two tables: texts that
 * must give a value, and texts that must raise ConversionError with an exact message. Each row
 * carries its parser as a function pointer, so one test body per table serves all three.
 * GoogleTest runs that body once per row and takes the test's name from the row. A separate test
 * at the end covers very long text and an empty position text.
 */
#include "engine/numtext.h"

#include <gtest/gtest.h>

#include <string>

#include "base/exit_request.h"

namespace qv20 {
namespace {

using Parser = uint64_t (*)(std::string_view, uint64_t, std::string_view);

// A row whose text must parse. The name becomes part of the test name, so within a table it must
// be unique and made of letters, digits and underscores.
struct Good {
    const char* name;
    Parser parse;
    std::string text;
    // Largest value allowed, itself included: "ffffffff" passes with MAX_U32.
    uint64_t max;
    uint64_t value;
};

// Holds no state; a fixture type of its own ties this table to its test body.
class NumberAccepted : public ::testing::TestWithParam<Good> {};

TEST_P(NumberAccepted, GivesValue) {
    const Good& c = GetParam();
    // The position text only matters in error messages, so no row checks it here.
    EXPECT_EQ(c.parse(c.text, c.max, "on line 1"), c.value) << c.text;
}

// Blanks around the number are skipped, \v and \f among them. The limit applies to the value, not
// the digit count: nineteen hex digits ending in 1 still fit MAX_U8. parse_prefixed picks the base
// from the prefix, in either case, so "0o17" gives 15 and "0b101" gives 5.
INSTANTIATE_TEST_SUITE_P(
    Rules, NumberAccepted,
    ::testing::Values(Good{"hex_plain", parse_hex, "a5", MAX_U32, 0xA5},
                      Good{"hex_prefix", parse_hex, "0xA5", MAX_U32, 0xA5},
                      Good{"hex_upper_prefix", parse_hex, "0XfF", MAX_U32, 0xFF},
                      Good{"hex_blanks", parse_hex, " \t1\r\n", MAX_U32, 1},
                      Good{"hex_vt_ff", parse_hex, "\v\f10", MAX_U32, 0x10},
                      Good{"hex_max32", parse_hex, "ffffffff", MAX_U32, 0xFFFFFFFF},
                      Good{"hex_max64", parse_hex, "FFFFFFFFFFFFFFFF", MAX_U64, UINT64_MAX},
                      Good{"hex_leading_zeros", parse_hex, "0000000000000000001", MAX_U8, 1},
                      Good{"dec", parse_dec, " 25000 ", MAX_U32, 25000},
                      Good{"dec_zero", parse_dec, "0", MAX_U8, 0},
                      Good{"dec_max64", parse_dec, "18446744073709551615", MAX_U64, UINT64_MAX},
                      Good{"pre_dec", parse_prefixed, "2048", MAX_U16, 2048},
                      Good{"pre_zero", parse_prefixed, "0", MAX_U8, 0},
                      Good{"pre_zeros", parse_prefixed, "000", MAX_U8, 0},
                      Good{"pre_hex", parse_prefixed, "0x1F", MAX_U8, 31},
                      Good{"pre_hex_upper", parse_prefixed, "0XFF", MAX_U8, 255},
                      Good{"pre_oct", parse_prefixed, "0o17", MAX_U8, 15},
                      Good{"pre_oct_upper", parse_prefixed, "0O17", MAX_U8, 15},
                      Good{"pre_bin", parse_prefixed, "0b101", MAX_U8, 5},
                      Good{"pre_bin_upper", parse_prefixed, " 0B11111111\n", MAX_U8, 255}),
    [](const auto& info) { return std::string(info.param.name); });

struct Bad {
    const char* name;
    Parser parse;
    // A std::string rather than a C string, so that a row can hold a NUL: std::string("1\0", 2)
    // keeps both bytes, where the bare literal would shrink to a valid "1".
    std::string text;
    // Also decides the wording of a range error: MAX_U8 gives "does not fit in 8 bits", while 100,
    // which is no full bit width, gives "is above 100".
    uint64_t max;
    std::string message;  // the whole error text for what = "on line 3"
};

class NumberRefused : public ::testing::TestWithParam<Bad> {};

TEST_P(NumberRefused, RaisesConversionErrorNamingTheText) {
    const Bad& c = GetParam();
    try {
        // Must match the position written into the expected messages of the table.
        c.parse(c.text, c.max, "on line 3");
        // Reached only if the parser returned; without it a wrongly accepted text would pass
        // unnoticed.
        FAIL() << "accepted '" << c.text << "'";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// Messages quote the text as given, with its blanks, and show unprintable bytes as escapes, so a
// tab reads \x09. The range rows sit one above the limit: hex 100000000 is 2^32 and needs 33 bits.
// parse_prefixed refuses "010" although it accepts "000".
INSTANTIATE_TEST_SUITE_P(
    Rules, NumberRefused,
    ::testing::Values(
        Bad{"hex_word", parse_hex, "xyz", MAX_U32, "invalid hexadecimal number 'xyz' on line 3"},
        Bad{"hex_empty", parse_hex, "", MAX_U32, "invalid hexadecimal number '' on line 3"},
        Bad{"hex_blank", parse_hex, " \t", MAX_U32,
            "invalid hexadecimal number ' \\x09' on line 3"},
        Bad{"hex_prefix_only", parse_hex, "0x", MAX_U32,
            "invalid hexadecimal number '0x' on line 3"},
        Bad{"hex_two_numbers", parse_hex, "1 2", MAX_U32,
            "invalid hexadecimal number '1 2' on line 3"},
        Bad{"hex_comment", parse_hex, "1 # x", MAX_U32,
            "invalid hexadecimal number '1 # x' on line 3"},
        Bad{"hex_plus", parse_hex, "+1", MAX_U32, "invalid hexadecimal number '+1' on line 3"},
        Bad{"hex_nul", parse_hex, std::string("1\0", 2), MAX_U32,
            "invalid hexadecimal number '1\\x00' on line 3"},
        Bad{"hex_not_utf8", parse_hex, "\xff\xfe", MAX_U32,
            "invalid hexadecimal number '\\xff\\xfe' on line 3"},
        Bad{"hex_33_bits", parse_hex, "100000000", MAX_U32,
            "hexadecimal number '100000000' on line 3 does not fit in 32 bits"},
        Bad{"hex_above_u64", parse_hex, "10000000000000000", MAX_U64,
            "hexadecimal number '10000000000000000' on line 3 does not fit in 64 bits"},
        Bad{"hex_negative", parse_hex, "-1", MAX_U32,
            "negative hexadecimal number '-1' on line 3 is not allowed"},
        Bad{"dec_hex_prefix", parse_dec, "0x10", MAX_U32,
            "invalid decimal number '0x10' on line 3"},
        Bad{"dec_hex_digit", parse_dec, "1a", MAX_U32, "invalid decimal number '1a' on line 3"},
        Bad{"dec_fraction", parse_dec, "1.5", MAX_U32, "invalid decimal number '1.5' on line 3"},
        Bad{"dec_negative", parse_dec, " -5", MAX_U32,
            "negative decimal number ' -5' on line 3 is not allowed"},
        Bad{"dec_too_wide", parse_dec, "256", MAX_U8,
            "decimal number '256' on line 3 does not fit in 8 bits"},
        Bad{"dec_above_u64", parse_dec, "18446744073709551616", MAX_U64,
            "decimal number '18446744073709551616' on line 3 does not fit in 64 bits"},
        Bad{"dec_odd_max", parse_dec, "101", 100, "decimal number '101' on line 3 is above 100"},
        Bad{"pre_leading_zero", parse_prefixed, "010", MAX_U8, "invalid number '010' on line 3"},
        Bad{"pre_underscore", parse_prefixed, "1_000", MAX_U16, "invalid number '1_000' on line 3"},
        Bad{"pre_bad_octal", parse_prefixed, "0o8", MAX_U8, "invalid number '0o8' on line 3"},
        Bad{"pre_bad_binary", parse_prefixed, "0b102", MAX_U8, "invalid number '0b102' on line 3"},
        Bad{"pre_prefix_only", parse_prefixed, "0b", MAX_U8, "invalid number '0b' on line 3"},
        Bad{"pre_256_in_byte", parse_prefixed, "256", MAX_U8,
            "number '256' on line 3 does not fit in 8 bits"},
        Bad{"pre_hex_in_u16", parse_prefixed, "0x10000", MAX_U16,
            "number '0x10000' on line 3 does not fit in 16 bits"},
        Bad{"pre_negative", parse_prefixed, "-0x1", MAX_U8,
            "negative number '-0x1' on line 3 is not allowed"},
        Bad{"pre_empty", parse_prefixed, "", MAX_U8, "invalid number '' on line 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberMessage, LongTextIsCutAndWhatIsOptional) {
    // Far too large for MAX_U32 as well, yet the "g" added at the end makes the expected error
    // "invalid", not a range error.
    const std::string huge(100000, '7');
    try {
        parse_hex(huge + "g", MAX_U32, "");
        FAIL();
    } catch (const ConversionError& e) {
        // The first 40 characters are kept and the dots stand inside the quotes. With an empty
        // position text the message ends at the closing quote, with no trailing space.
        EXPECT_EQ(std::string(e.what()),
                  "invalid hexadecimal number '" + std::string(40, '7') + "...'");
    }
}

}  // namespace
}  // namespace qv20
