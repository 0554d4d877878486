/*
 * Reads number texts into 64-bit values and words the errors for those that fail. Each public
 * parser calls a scan function, which trims the text, handles the base prefix where one is allowed
 * and gives the digits to read_digits. The scan functions return a Fault instead of throwing. The
 * throwing parsers hand that Fault to raise(), which builds the message, while try_parse_hex drops
 * it and so spends nothing on text.
 */
#include "engine/numtext.h"

#include <string>

#include "base/digits.h"
#include "base/exit_request.h"

namespace qv20 {

namespace {

// Long or binary texts (a whole parameter file on one line, NUL bytes) must not make the error
// text huge or unreadable.
constexpr std::size_t SHOWN_CHARS = 40;

enum class Fault { NONE, INVALID, NEGATIVE, TOO_WIDE };

Fault scan_digits(std::string_view digits, unsigned base, uint64_t max, uint64_t& value) {
    switch (read_digits(digits, base, max, value)) {
        case DigitFault::NONE:
            return Fault::NONE;
        case DigitFault::TOO_WIDE:
            return Fault::TOO_WIDE;
        default:
            return Fault::INVALID;
    }
}

// The number without the white space around it; a sign is refused here for every base.
Fault body_of(std::string_view text, std::string_view& body) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    body = text;
    // Refusing an empty body here is what lets scan_prefixed read t[0] without a check of its own.
    if (text.empty()) {
        return Fault::INVALID;
    }
    return text.front() == '-' ? Fault::NEGATIVE : Fault::NONE;
}

bool has_prefix(std::string_view t, char letter) {
    // The letter must be given in lower case; 'x' - 'a' + 'A' then yields 'X' for the second
    // comparison.
    return t.size() >= 2 && t[0] == '0' && (t[1] == letter || t[1] == letter - 'a' + 'A');
}

Fault scan_hex(std::string_view text, uint64_t max, uint64_t& value) {
    std::string_view t;
    if (Fault f = body_of(text, t); f != Fault::NONE) {
        return f;
    }
    if (has_prefix(t, 'x')) {
        t.remove_prefix(2);
    }
    return scan_digits(t, 16, max, value);
}

Fault scan_dec(std::string_view text, uint64_t max, uint64_t& value) {
    std::string_view t;
    if (Fault f = body_of(text, t); f != Fault::NONE) {
        return f;
    }
    return scan_digits(t, 10, max, value);
}

Fault scan_prefixed(std::string_view text, uint64_t max, uint64_t& value) {
    std::string_view t;
    if (Fault f = body_of(text, t); f != Fault::NONE) {
        return f;
    }
    static constexpr struct {
        char letter;
        unsigned base;
    } PREFIXES[] = {{'x', 16}, {'o', 8}, {'b', 2}};
    for (const auto& p : PREFIXES) {
        // A matching prefix settles the base: "0b12" is read as binary and never tried again as
        // decimal.
        if (has_prefix(t, p.letter)) {
            return scan_digits(t.substr(2), p.base, max, value);
        }
    }
    // A leading zero would read as octal in other tools; only zero itself may have one.
    if (t[0] == '0' && t.find_first_not_of('0') != std::string_view::npos) {
        // "010" is refused because a character other than 0 follows, while "000" passes and reads
        // as zero.
        return Fault::INVALID;
    }
    return scan_digits(t, 10, max, value);
}

std::string shown(std::string_view text) {
    static const char* const HEX = "0123456789abcdef";
    std::string s;
    // The limit counts characters of the input, not of the result: 40 NUL bytes become 160
    // characters.
    for (std::size_t i = 0; i < text.size() && i < SHOWN_CHARS; ++i) {
        // Where char is signed, byte 0xE9 would be negative and index HEX out of bounds. As
        // unsigned it splits into 14 and 9 and shows as "\xe9".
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

std::string width_text(uint64_t max) {
    // The test finds limits whose bits are all ones: 0xFF + 1 = 0x100 shares no bit with 0xFF, so
    // the loop counts 8 bits. A limit of 100 fails it, since 101 & 100 is not zero, and is named
    // as a number instead.
    if (max == UINT64_MAX || ((max + 1) & max) == 0) {
        int bits = 0;
        for (uint64_t m = max; m != 0; m >>= 1) {
            ++bits;
        }
        return "does not fit in " + std::to_string(bits) + " bits";
    }
    return "is above " + std::to_string(max);
}

[[noreturn]] void raise(Fault fault, const char* kind, std::string_view text, uint64_t max,
                        std::string_view what) {
    std::string subject = *kind ? std::string(kind) + " number" : std::string("number");
    subject += " '" + shown(text) + "'";
    if (!what.empty()) {
        subject += " ";
        subject += what;
    }
    switch (fault) {
        case Fault::NEGATIVE:
            throw ConversionError("negative " + subject + " is not allowed");
        case Fault::TOO_WIDE:
            throw ConversionError(subject + " " + width_text(max));
        default:
            throw ConversionError("invalid " + subject);
    }
}

}  // namespace

std::optional<uint64_t> try_parse_hex(std::string_view text, uint64_t max) {
    uint64_t value = 0;
    if (scan_hex(text, max, value) != Fault::NONE) {
        return std::nullopt;
    }
    return value;
}

uint64_t parse_hex(std::string_view text, uint64_t max, std::string_view what) {
    uint64_t value = 0;
    if (Fault f = scan_hex(text, max, value); f != Fault::NONE) {
        raise(f, "hexadecimal", text, max, what);
    }
    return value;
}

uint64_t parse_dec(std::string_view text, uint64_t max, std::string_view what) {
    uint64_t value = 0;
    if (Fault f = scan_dec(text, max, value); f != Fault::NONE) {
        raise(f, "decimal", text, max, what);
    }
    return value;
}

uint64_t parse_prefixed(std::string_view text, uint64_t max, std::string_view what) {
    uint64_t value = 0;
    if (Fault f = scan_prefixed(text, max, value); f != Fault::NONE) {
        // The kind is empty because the base depends on the text itself, so the message says just
        // "number".
        raise(f, "", text, max, what);
    }
    return value;
}

}  // namespace qv20
