#include "numtext.h"

#include <string>

#include "exit_request.h"

namespace qv20 {

namespace {

// Long or binary texts (a whole parameter file on one line, NUL bytes) must not make the error
// text huge or unreadable.
constexpr std::size_t SHOWN_CHARS = 40;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string shown(std::string_view text) {
    static const char* const HEX = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < text.size() && i < SHOWN_CHARS; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            s += "\\x";
            s += HEX[c >> 4];
            s += HEX[c & 0xF];
        }
    }
    if (text.size() > SHOWN_CHARS) {
        s += "...";
    }
    return s;
}

std::string subject(const char* kind, std::string_view text, std::string_view what) {
    std::string s = *kind ? std::string(kind) + " number" : std::string("number");
    s += " '" + shown(text) + "'";
    if (!what.empty()) {
        s += " ";
        s += what;
    }
    return s;
}

std::string width_text(uint64_t max) {
    if (max == UINT64_MAX || ((max + 1) & max) == 0) {
        int bits = 0;
        for (uint64_t m = max; m != 0; m >>= 1) {
            ++bits;
        }
        return "does not fit in " + std::to_string(bits) + " bits";
    }
    return "is above " + std::to_string(max);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

struct NumberText {
    const char* kind;       // "hexadecimal", "decimal", ...
    std::string_view text;  // as given, for messages
    std::string_view what;
};

[[noreturn]] void fail_invalid(const NumberText& n) {
    throw ConversionError("invalid " + subject(n.kind, n.text, n.what));
}

// Reads `digits` in `base`; empty digits, a stray character or a value above `max` raise.
uint64_t read_digits(std::string_view digits, unsigned base, uint64_t max, const NumberText& n) {
    if (digits.empty()) {
        fail_invalid(n);
    }
    uint64_t value = 0;
    bool too_wide = false;
    for (char c : digits) {
        const auto d = static_cast<unsigned>(digit_value(c));
        if (d >= base) {
            fail_invalid(n);
        }
        if (d > max || value > (max - d) / base) {
            too_wide = true;  // keep scanning: a stray character is the clearer fault
        } else {
            value = value * base + d;
        }
    }
    if (too_wide) {
        throw ConversionError(subject(n.kind, n.text, n.what) + " " + width_text(max));
    }
    return value;
}

// The number without the white space around it; a sign is refused here for every base.
std::string_view body_of(const NumberText& n) {
    std::string_view t = n.text;
    while (!t.empty() && is_space(t.front())) {
        t.remove_prefix(1);
    }
    while (!t.empty() && is_space(t.back())) {
        t.remove_suffix(1);
    }
    if (t.empty()) {
        fail_invalid(n);
    }
    if (t.front() == '-') {
        throw ConversionError("negative " + subject(n.kind, n.text, n.what) + " is not allowed");
    }
    return t;
}

bool has_prefix(std::string_view t, char letter) {
    return t.size() >= 2 && t[0] == '0' && (t[1] == letter || t[1] == letter - 'a' + 'A');
}

}  // namespace

uint64_t parse_hex(std::string_view text, uint64_t max, std::string_view what) {
    const NumberText n{"hexadecimal", text, what};
    std::string_view t = body_of(n);
    if (has_prefix(t, 'x')) {
        t.remove_prefix(2);
    }
    return read_digits(t, 16, max, n);
}

uint64_t parse_dec(std::string_view text, uint64_t max, std::string_view what) {
    const NumberText n{"decimal", text, what};
    return read_digits(body_of(n), 10, max, n);
}

uint64_t parse_prefixed(std::string_view text, uint64_t max, std::string_view what) {
    const NumberText n{"", text, what};
    std::string_view t = body_of(n);
    static constexpr struct {
        char letter;
        unsigned base;
    } PREFIXES[] = {{'x', 16}, {'o', 8}, {'b', 2}};
    for (const auto& p : PREFIXES) {
        if (has_prefix(t, p.letter)) {
            return read_digits(t.substr(2), p.base, max, n);
        }
    }
    // A leading zero would read as octal in other tools; only zero itself may have one.
    if (t[0] == '0' && t.find_first_not_of('0') != std::string_view::npos) {
        fail_invalid(n);
    }
    return read_digits(t, 10, max, n);
}

}  // namespace qv20
