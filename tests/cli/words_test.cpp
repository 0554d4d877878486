/*
 * Checks how command-line words become the engine's codes: get_media and get_option are each run
 * over a table of words and expected codes, and to_upper on a word with a byte outside ASCII.
 */
#include <gtest/gtest.h>

#include "cli/words.h"
#include "engine/constants.h"

namespace qv20 {
namespace {

struct WordCase {
    const char* word;
    int code;
};

TEST(GetMedia, MatchesWithoutRegardToCase) {
    // Only a whole word matches: "DD", "DDR " with its blank and the digit "0" are all unknown,
    // and bytes outside ASCII are unknown too.
    const WordCase cases[] = {{"DDR", DEV_DDR},   {"ddr", DEV_DDR},         {"Spi", DEV_SPI},
                              {"sdh", DEV_SDH},   {"uSbD", DEV_USBD},       {"nand", DEV_UNKNOWN},
                              {"", DEV_UNKNOWN},  {"DDR ", DEV_UNKNOWN},    {"DD", DEV_UNKNOWN},
                              {"0", DEV_UNKNOWN}, {"\xff\x80", DEV_UNKNOWN}};
    for (const auto& c : cases) {
        EXPECT_EQ(get_media(c.word), c.code) << '"' << c.word << '"';
    }
}

TEST(GetOption, MatchesWithoutRegardToCase) {
    // Numbers are compared as text, so "0800" is not "800".
    const WordCase cases[] = {{"8BIT", OPT_SDH_8BIT},   {"8bit", OPT_SDH_8BIT},
                              {"800", OPT_DDR_800},     {"667", OPT_DDR_667},
                              {"setInfo", OPT_SETINFO}, {"fast", OPT_UNKNOWN},
                              {"", OPT_UNKNOWN},        {"0800", OPT_UNKNOWN},
                              {"8 BIT", OPT_UNKNOWN},   {"1066", OPT_UNKNOWN}};
    for (const auto& c : cases) {
        EXPECT_EQ(get_option(c.word), c.code) << '"' << c.word << '"';
    }
}

TEST(ToUpper, LeavesBytesOutsideAsciiAlone) {
    EXPECT_EQ(to_upper("nand-1\xe9"), "NAND-1\xe9");
}

}  // namespace
}  // namespace qv20
