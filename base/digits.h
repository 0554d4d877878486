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

bool is_space(char c);

}  // namespace qv20
