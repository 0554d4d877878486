#pragma once

// The words and lines that tell a board's outcome, written once for every writer and reader:
// the command line's board lines ("[1-2] fail: Test Fail"), the windows' tiles, the results
// log's "result" field and the yield map's reading of it.

#include <optional>
#include <string>
#include <string_view>

#include "base/colour.h"

namespace qv20 {

enum class BoardOutcome {
    pass,
    fail,
    error,
    // A stop came before the board's turn: nothing was sent to it.
    not_started,
    // A stop came during the board's run: it gave no verdict.
    stopped
};

// "pass", "fail", "error", "not started" or "stopped".
const char* result_word(BoardOutcome outcome);
// The outcome of one of those words; nothing for any other text.
std::optional<BoardOutcome> outcome_of_word(std::string_view word);

// "[1-2] ": the start of every line that a board served beside others prints.
std::string board_label(std::string_view board);

// "pass", "fail: why", "error: why", "not started" or "stopped": why follows a failure or an error
// that has one, and nothing else.
std::string outcome_text(BoardOutcome outcome, std::string_view why);
// "[1-2] pass", "[1-2] fail: why", "[1-2] error: why", "[1-2] not started", "[1-2] stopped"; with
// `colour`, the result word in its tone's colour (a terminal's).
std::string board_line(std::string_view board, BoardOutcome outcome, std::string_view why,
                       bool colour = false);

// The colour of an outcome's word on a terminal: pass good, fail and error bad.
out::Tone outcome_tone(BoardOutcome outcome);

}  // namespace qv20
