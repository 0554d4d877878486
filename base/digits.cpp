#include "base/digits.h"

#include <array>

namespace qv20 {

namespace {

constexpr unsigned NO_DIGIT = 99;

// Each byte's value as a digit of any base up to 36: '0'-'9', then 'a'-'z' and 'A'-'Z' from 10;
// NO_DIGIT for every other byte. A table, since a number text is read a character at a time and
// a parameter file holds millions of them.
constexpr std::array<unsigned char, 256> digit_table() {
    std::array<unsigned char, 256> table{};
    for (auto& value : table) {
        value = NO_DIGIT;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = static_cast<unsigned char>(c - '0');
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        table[c] = static_cast<unsigned char>(c - 'a' + 10);
        table[c - 'a' + 'A'] = static_cast<unsigned char>(c - 'a' + 10);
    }
    return table;
}

constexpr std::array<unsigned char, 256> DIGITS = digit_table();

}  // namespace

DigitFault read_digits(std::string_view digits, unsigned base, uint64_t max, uint64_t& value) {
    if (digits.empty()) {
        return DigitFault::INVALID;
    }
    // value * base + d stays within max while value < limit, or value == limit and d <= last:
    // one division for the whole text rather than one per digit.
    const uint64_t limit = max / base;
    const uint64_t last = max % base;
    value = 0;
    bool too_wide = false;
    for (const char c : digits) {
        const unsigned d = DIGITS[static_cast<unsigned char>(c)];
        if (d >= base) {
            return DigitFault::INVALID;
        }
        if (value > limit || (value == limit && d > last)) {
            too_wide = true;
        } else {
            value = value * base + d;
        }
    }
    return too_wide ? DigitFault::TOO_WIDE : DigitFault::NONE;
}

}  // namespace qv20
