#include "base/json_read.h"

#include <string>

namespace qv20 {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the JSON number at `at` (-?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?) and
// the decimal exponent of its leading digit, or 0 when no number starts there. A number whose
// digits are all zero has no leading digit: its exponent stays at `zero`.
std::size_t scan_number(std::string_view text, std::size_t at, long& lead_exponent, bool& zero) {
    std::size_t i = at;
    auto digits = [&] {
        const std::size_t first = i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
        }
        return i - first;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const std::size_t int_first = i;
    const std::size_t int_length = digits();
    if (int_length == 0 || (int_length > 1 && text[int_first] == '0')) {
        return 0;
    }
    std::size_t frac_first = i;
    std::size_t frac_length = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        frac_first = i;
        frac_length = digits();
        if (frac_length == 0) {
            return 0;
        }
    }
    constexpr long EXPONENT_CAP = 1000000;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        const std::size_t exp_first = i;
        if (digits() == 0) {
            return 0;
        }
        for (std::size_t k = exp_first; k < i && exponent < EXPONENT_CAP; ++k) {
            exponent = exponent * 10 + (text[k] - '0');
        }
        exponent = negative ? -exponent : exponent;
    }
    zero = true;
    for (std::size_t k = 0; k < int_length && zero; ++k) {
        if (text[int_first + k] != '0') {
            zero = false;
            lead_exponent = static_cast<long>(int_length - 1 - k) + exponent;
        }
    }
    for (std::size_t k = 0; k < frac_length && zero; ++k) {
        if (text[frac_first + k] != '0') {
            zero = false;
            lead_exponent = exponent - static_cast<long>(k + 1);
        }
    }
    return i - at;
}

// A number that a double cannot hold is written over with 1e308 and blanks, so that the
// parser's positions in its messages stay right. Every such number is at least five
// characters long without its sign, as long as "1e308".
void tame_number(std::string& text, std::size_t at, std::size_t length) {
    constexpr long DOUBLE_LIMIT_EXPONENT = 308;
    long lead_exponent = 0;
    bool zero = true;
    if (scan_number(text, at, lead_exponent, zero) != length || zero ||
        lead_exponent < DOUBLE_LIMIT_EXPONENT) {
        return;
    }
    const std::size_t first = text[at] == '-' ? at + 1 : at;
    const std::string_view stand_in = "1e308";
    text.replace(first, length - (first - at),
                 std::string(stand_in) + std::string(length - (first - at) - stand_in.size(), ' '));
}

// One pass over the text outside its strings: refuses too deep a nesting and tames numbers.
std::string checked_text(std::string_view original) {
    std::string text(original);
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) {
                throw JsonError("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) +
                                " levels at byte " + std::to_string(i + 1));
            }
        } else if (c == ']' || c == '}') {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (c == '-' || is_digit(c)) {
            std::size_t end = i + 1;
            while (end < text.size() &&
                   (is_digit(text[end]) || text[end] == '.' || text[end] == 'e' ||
                    text[end] == 'E' || text[end] == '+' || text[end] == '-')) {
                ++end;
            }
            tame_number(text, i, end - i);
            i = end - 1;
        }
    }
    return text;
}

}  // namespace

nlohmann::json read_json(std::string_view text) {
    const std::string checked = checked_text(text);
    try {
        return nlohmann::json::parse(checked);
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
}

}  // namespace qv20
