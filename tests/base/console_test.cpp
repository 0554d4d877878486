// The console writer's cut between pieces: a character split over two pieces goes out whole
// with the second.

#include <gtest/gtest.h>

#include <string>

#include "base/console.h"

namespace {

struct Cut {
    const char* name;
    std::string text;
    std::size_t whole;
};

class WholeUtf8 : public ::testing::TestWithParam<Cut> {};

TEST_P(WholeUtf8, EndsOnTheLastWholeCharacter) {
    EXPECT_EQ(qv20::whole_utf8_prefix(GetParam().text), GetParam().whole);
}

// "ü" is C3 BC, "日" E6 97 A5, "😀" F0 9F 98 80.
INSTANTIATE_TEST_SUITE_P(
    Pieces, WholeUtf8,
    ::testing::Values(
        Cut{"empty", "", 0}, Cut{"ascii", "Test Pass\n", 10},
        Cut{"two_bytes_whole", "n\xC3\xBC", 3}, Cut{"two_bytes_cut", "n\xC3", 1},
        Cut{"three_bytes_whole", "\xE6\x97\xA5", 3}, Cut{"three_bytes_one_left", "a\xE6\x97", 1},
        Cut{"three_bytes_lead_only", "ab\xE6", 2}, Cut{"four_bytes_whole", "\xF0\x9F\x98\x80", 4},
        Cut{"four_bytes_cut", "x\xF0\x9F\x98", 1},
        // Bytes that begin no character are not held back: they show as U+FFFD.
        Cut{"stray_continuation", "a\x80\x80\x80\x80", 5}, Cut{"stray_high", "a\xFF", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
