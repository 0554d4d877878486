/*
 * Reads digits in a given base up to a bound, and recognises white space without asking the
 * locale.
 */
#include "base/digits.h"

namespace qv20 {

namespace {

unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    // Above every base up to 36, so read_digits() refuses the character.
    return 99;
}

}  // namespace

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

DigitFault read_digits(std::string_view digits, unsigned base, uint64_t max, uint64_t& value) {
    if (digits.empty()) {
        return DigitFault::INVALID;
    }
    value = 0;
    bool too_wide = false;
    for (char c : digits) {
        const unsigned d = digit_value(c);
        if (d >= base) {
            return DigitFault::INVALID;
        }
        // Checked before multiplying, so value never overflows: with base 10 and max 255, 25
        // followed by 6 fails as 25 > 249 / 10. The loop goes on, since a later stray character
        // must still win.
        if (d > max || value > (max - d) / base) {
            too_wide = true;
        } else {
            value = value * base + d;
        }
    }
    return too_wide ? DigitFault::TOO_WIDE : DigitFault::NONE;
}

}  // namespace qv20
