/*
 * Runs the checks a front end applies to typed fields, one named text per case, and compares the
 * verdict with the expected one. Each case carries its check as a function pointer, so one test
 * body serves both the length check and the setting check. The widest accepted text stands beside
 * one that is a single bit too wide, which pins the limits at 32 and 64 bits.
 */
#include "engine/arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace qv20 {
namespace {

struct FieldCase {
    const char* name;
    bool (*check)(std::string_view);
    std::string text;
    // The same text can differ by check: 100000000 needs 33 bits, so it is refused as a length and
    // taken as a setting.
    bool accepted;
};

class FieldCheck : public ::testing::TestWithParam<FieldCase> {};

// A front end's field check reads as the operation does: the same prefixes and blanks, the
// same widths of the command block's fields.
TEST_P(FieldCheck, AcceptsWhatTheOperationTakes) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(c.check(c.text), c.accepted) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldCheck,
    ::testing::Values(FieldCase{"length_plain", is_test_length, "100", true},
                      FieldCase{"length_prefix_blanks", is_test_length, " 0x1F\t", true},
                      FieldCase{"length_widest", is_test_length, "FFFFFFFF", true},
                      FieldCase{"length_one_bit_too_wide", is_test_length, "100000000", false},
                      FieldCase{"length_empty", is_test_length, "", false},
                      FieldCase{"length_sign", is_test_length, "-1", false},
                      FieldCase{"length_not_hex", is_test_length, "12G", false},
                      FieldCase{"setting_widest", is_sdh_setting, "0xFFFFFFFFFFFFFFFF", true},
                      FieldCase{"setting_above_32_bits", is_sdh_setting, "100000000", true},
                      FieldCase{"setting_too_wide", is_sdh_setting, "10000000000000000", false},
                      FieldCase{"setting_prefix_only", is_sdh_setting, "0x", false}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv20
