#pragma once

// Digits of a number text, for the user's number texts and the values of .config alike.

#include <cstdint>
#include <string_view>

namespace qv20 {

enum class DigitFault { NONE, INVALID, TOO_WIDE };

// Reads `digits` (no sign, no prefix, no white space) in `base` into `value`. An empty text or
// a character that is no digit of the base is INVALID, a value above `max` TOO_WIDE; a stray
// character wins over a too wide value, since it is the clearer fault to report.
DigitFault read_digits(std::string_view digits, unsigned base, uint64_t max, uint64_t& value);

// Inline: every number text is trimmed with it, a character at a time.
inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace qv20
