#pragma once

// The colour of the verdict words on a terminal: pass in green, fail and error in red. Off for
// a stream that is no terminal, with NO_COLOR set to any text (https://no-color.org), and for
// TERM=dumb.

#include <cstdio>
#include <string>

namespace qv20::out {

enum class Tone { plain, good, bad };

// Whether words written to `file` (stdout or stderr) take colour.
bool colour_on(std::FILE* file);
// `word` in the tone's colour and then back to the terminal's own when `on` and the tone has
// one; else `word` as it is.
std::string painted(const std::string& word, Tone tone, bool on);

}  // namespace qv20::out
