/*
 * Checks the one-line text that reports a board's outcome, and the words that name the outcomes. A
 * table of cases runs through one parameterized test, which expects the line built in one call and
 * the line joined from its label and its outcome text to be the same. A second test turns outcomes
 * into words and back, and sees near misses refused.
 */
#include "base/board_line.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"

namespace qv20 {
namespace {

// why is the message handed in and line the whole text expected back, so a dropped message shows
// as a why that line lacks: "ignored" with a pass still gives "[1-2] pass".
struct LineCase {
    const char* name;
    BoardOutcome outcome;
    std::string why;
    std::string line;
};

class BoardLines : public ::testing::TestWithParam<LineCase> {};

// The why follows a failure or an error only: a board that was not started says no more, even
// when its result carries a message.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, BoardLines,
    ::testing::Values(LineCase{"pass", BoardOutcome::pass, "", "[1-2] pass"},
                      LineCase{"pass_with_a_message", BoardOutcome::pass, "ignored", "[1-2] pass"},
                      LineCase{"fail", BoardOutcome::fail, "Test Fail", "[1-2] fail: Test Fail"},
                      LineCase{"fail_without_why", BoardOutcome::fail, "", "[1-2] fail"},
                      LineCase{"error", BoardOutcome::error, "Interrupted",
                               "[1-2] error: Interrupted"},
                      LineCase{"error_without_why", BoardOutcome::error, "", "[1-2] error"},
                      LineCase{"not_started", BoardOutcome::not_started, "", "[1-2] not started"},
                      LineCase{"not_started_with_a_message", BoardOutcome::not_started,
                               "not started", "[1-2] not started"},
                      LineCase{"stopped", BoardOutcome::stopped, "Interrupted", "[1-2] stopped"}),
    qv20test::CaseName());

TEST_P(BoardLines, SayTheOutcomeAndWhy) {
    EXPECT_EQ(board_line("1-2", GetParam().outcome, GetParam().why), GetParam().line);
    // Nothing is put between the two parts here, so the space after "[1-2]" has to come from one
    // of them.
    EXPECT_EQ(board_label("1-2") + outcome_text(GetParam().outcome, GetParam().why),
              GetParam().line);
}

TEST(ResultWords, ReadBackAsTheirOutcomeAndNothingElse) {
    for (const BoardOutcome outcome : {BoardOutcome::pass, BoardOutcome::fail, BoardOutcome::error,
                                       BoardOutcome::not_started, BoardOutcome::stopped}) {
        SCOPED_TRACE(result_word(outcome));
        EXPECT_EQ(outcome_of_word(result_word(outcome)), outcome);
    }
    // The match is exact: a capital, a longer word, an underscore for the space or a space at the
    // end gives no outcome.
    for (const char* other : {"", "Pass", "passed", "not_started", "not started ", "Stopped"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(outcome_of_word(other).has_value());
    }
}

}  // namespace
}  // namespace qv20
