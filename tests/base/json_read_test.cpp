/*
 * Checks read_json from both sides: texts it must turn into a given value, and texts it must
 * refuse with a JsonError. Accepted texts are compared through dump(), refused ones through a
 * fragment of the error text, and both run as parameterized tables whose entries become separately
 * named tests. Two plain tests then look at the error's fields: byte, which tells where the text
 * went wrong, and out_of_range, which tells a number too big for a double from broken JSON.
 */
#include "base/json_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv20 {
namespace {

// Writes open depth times, then inner, then close depth times: nested(2) is "[[]]". An inner that
// is itself a container adds one level, which is why the objects_at_limit case wraps "{}" in
// MAX_JSON_DEPTH - 1 objects to land exactly on the limit.
std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inner = "") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

struct Read {
    // Becomes part of the test's name, so it must be unique in its table and hold just letters,
    // digits and underscores.
    const char* name;
    std::string text;
    std::string dumped;  // the value read, as nlohmann writes it
};

class JsonReads : public ::testing::TestWithParam<Read> {};

TEST_P(JsonReads, GivesTheValue) {
    // Comparing the written form also pins the number's type: as JSON values 0 and 0.0 compare
    // equal, but they are dumped differently.
    EXPECT_EQ(read_json(GetParam().text).dump(), GetParam().dumped);
}

// By default a number too big for a double becomes 1e308 with its sign, however it is spelled, and
// one too small becomes 0.0. A zero stays zero whatever its exponent. dump() sorts the keys, so
// white_space_after expects "a" before "b" although the text gives them the other way round.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReads,
    ::testing::Values(
        Read{"depth_at_limit", nested(MAX_JSON_DEPTH), nested(MAX_JSON_DEPTH)},
        Read{"objects_at_limit", nested(MAX_JSON_DEPTH - 1, "{\"a\":", "}", "{}"),
             nested(MAX_JSON_DEPTH - 1, "{\"a\":", "}", "{}")},
        Read{"brackets_in_strings", "{\"k\": \"" + std::string(1000, '[') + "\"}",
             "{\"k\":\"" + std::string(1000, '[') + "\"}"},
        Read{"escaped_quote_in_string", R"(["\"[[[", 1])", R"(["\"[[[",1])"},
        Read{"beyond_double", R"({"a": 1e400, "b": 1})", R"({"a":1e+308,"b":1})"},
        Read{"beyond_double_negative", "[-1E+400]", "[-1e+308]"},
        Read{"long_integer", "[1" + std::string(400, '0') + "]", "[1e+308]"},
        Read{"far_beyond_double", "[1e4000]", "[1e+308]"},
        Read{"zero_with_huge_exponent", "[0.000e999]", "[0.0]"}, Read{"tiny", "[1e-400]", "[0.0]"},
        Read{"largest_double_kept", "[1.7e307]", "[1.7e+307]"},
        Read{"number_in_string_untouched", R"(["1e400"])", R"(["1e400"])"},
        Read{"key_given_twice_keeps_the_last", R"({"a": 1, "a": [2]})", R"({"a":[2]})"},
        Read{"white_space_after", "{\"b\": 1, \"a\": 0.1} \r\n\t", R"({"a":0.1,"b":1})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    std::string text;
    std::string fragment;  // part of the error text
};

class JsonRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(JsonRefuses, RaisesJsonError) {
    try {
        read_json(GetParam().text);
        // Reached when read_json throws nothing; FAIL records that and returns. An exception of
        // another type passes the catch below and fails the test too.
        FAIL() << "accepted";
    } catch (const JsonError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    }
}

// The deep cases are far beyond what a recursive walk of the value could take on the stack.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRefuses,
    ::testing::Values(
        Refused{"one_past_limit", nested(MAX_JSON_DEPTH + 1), "nested deeper than 64 levels"},
        Refused{"deep_1e5", nested(100000), "at byte 65"},
        Refused{"deep_1e6_unclosed", std::string(1000000, '['), "nested deeper than 64"},
        Refused{"deep_objects_1e5", nested(100000, "{\"a\":", "}", "1"), "nested deeper"},
        Refused{"deep_under_key", "{\"vendor\": " + nested(1000000) + "}", "nested deeper"},
        Refused{"syntax", "{\"a\": }", "parse error"}, Refused{"empty", "", "parse error"},
        // Only a whole JSON number is read as one; a malformed one stays the parser's to refuse.
        Refused{"malformed_big_number", "[01e400]", "parse error"},
        Refused{"number_glued_to_word", "[1e400x]", "parse error"},
        Refused{"unclosed_string_hides_brackets", "[\"]]]", "parse error"},
        // A NUL byte would end the text for the parser, which would take the rest for unread.
        Refused{"nul_and_trailing_bytes", std::string("{\"nand_align\": 1}") + '\0' + "junk",
                "NUL byte"},
        Refused{"nul_at_the_end", std::string("{}") + '\0', "at byte 3"},
        Refused{"nul_in_a_string", std::string("[\"a") + '\0' + "\"]", "NUL byte"},
        Refused{"trailing_bytes", "{} x", "parse error"},
        Refused{"second_value", "{}{}", "parse error"},
        Refused{"exponent_beyond_long_double", "[0.00012e99999999999999999999]",
                "number overflow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonRead, SaysWhereTheTextStoppedBeingJson) {
    const struct {
        std::string text;
        // Counted from 1: in {"a": } the stray brace is byte 7. Nesting is reported at the first
        // bracket past the limit, 65 for a limit of 64, and a NUL byte at its own place, here 9
        // after eight other bytes.
        std::size_t byte;
    } cases[] = {{"{\"a\": }", 7},
                 {nested(MAX_JSON_DEPTH + 3), MAX_JSON_DEPTH + 1},
                 {std::string("[1, 2]  ") + '\0', 9}};
    for (const auto& c : cases) {
        try {
            read_json(c.text);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.byte, c.byte) << e.what();
            EXPECT_FALSE(e.out_of_range) << e.what();
        }
    }
}

// The results logs' lines refuse a number a double cannot hold rather than read it as 1e308.
TEST(JsonRead, RefusesNumbersBeyondADoubleWhenAsked) {
    // Three ways to be too big: by exponent, negative, and as a plain integer of 401 digits
    // without any exponent.
    for (const std::string& text : std::vector<std::string>{"[1e400]", "{\"a\": -1E+309}",
                                                            "[1" + std::string(400, '0') + "]"}) {
        try {
            read_json(text, BeyondDouble::refused);
            ADD_FAILURE() << text << " accepted";
        } catch (const JsonError& e) {
            EXPECT_TRUE(e.out_of_range) << e.what();
        }
    }
    // The strict mode still takes what a double can hold or round: 1.7e308 is just under the
    // largest double, -1e-400 shrinks to a zero that keeps its sign, and 2^64 - 1 stays an exact
    // integer.
    EXPECT_EQ(read_json("[1.7e308, -1e-400, 18446744073709551615]", BeyondDouble::refused).dump(),
              "[1.7e+308,-0.0,18446744073709551615]");
}

}  // namespace
}  // namespace qv20
