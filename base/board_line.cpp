#include "base/board_line.h"

namespace qv20 {
namespace {

constexpr BoardOutcome OUTCOMES[] = {BoardOutcome::pass, BoardOutcome::fail, BoardOutcome::error,
                                     BoardOutcome::not_started, BoardOutcome::stopped};

}  // namespace

const char* result_word(BoardOutcome outcome) {
    switch (outcome) {
        case BoardOutcome::pass:
            return "pass";
        case BoardOutcome::fail:
            return "fail";
        case BoardOutcome::not_started:
            return "not started";
        case BoardOutcome::stopped:
            return "stopped";
        case BoardOutcome::error:
            break;
    }
    return "error";
}

std::optional<BoardOutcome> outcome_of_word(std::string_view word) {
    for (const BoardOutcome outcome : OUTCOMES) {
        if (word == result_word(outcome)) {
            return outcome;
        }
    }
    return std::nullopt;
}

std::string board_label(std::string_view board) {
    std::string label = "[";
    label += board;
    label += "] ";
    return label;
}

std::string outcome_text(BoardOutcome outcome, std::string_view why) {
    std::string text = result_word(outcome);
    if ((outcome == BoardOutcome::fail || outcome == BoardOutcome::error) && !why.empty()) {
        text += ": ";
        text += why;
    }
    return text;
}

std::string board_line(std::string_view board, BoardOutcome outcome, std::string_view why,
                       bool colour) {
    const std::string text = outcome_text(outcome, why);
    const std::size_t word = std::string_view(result_word(outcome)).size();
    return board_label(board) + out::painted(text.substr(0, word), outcome_tone(outcome), colour) +
           text.substr(word);
}

out::Tone outcome_tone(BoardOutcome outcome) {
    return outcome == BoardOutcome::pass                                     ? out::Tone::good
           : outcome == BoardOutcome::fail || outcome == BoardOutcome::error ? out::Tone::bad
                                                                             : out::Tone::plain;
}

}  // namespace qv20
