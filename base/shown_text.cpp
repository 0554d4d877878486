/*
 * Copies a text byte by byte, replacing each byte of a matched control character with its \xNN
 * form. Both public functions share one loop and differ only in whether a line feed is kept.
 * Characters are matched by their UTF-8 bytes without decoding, so whatever matches no pattern is
 * copied unchanged.
 */
#include "base/shown_text.h"

#include <cstdio>

namespace qv20 {
namespace {

void append_escaped(std::string& into, std::string_view bytes) {
    for (const char byte : bytes) {
        // Backslash, x, two digits and the closing NUL fill the five bytes; the cast below keeps
        // 0xC2 from sign-extending into more digits.
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(byte));
        into += code;
    }
}

unsigned byte_at(std::string_view text, std::size_t at) {
    // Zero fits none of the second or third byte ranges, so a sequence cut off by the text's end
    // does not match.
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// How many bytes at `at` make a character to escape, 0 when none.
std::size_t control_at(std::string_view text, std::size_t at, bool keep_line_ends) {
    const unsigned byte = byte_at(text, at);
    if (byte < 0x20 || byte == 0x7F) {
        return keep_line_ends && byte == '\n' ? 0 : 1;
    }
    const unsigned second = byte_at(text, at + 1);
    // U+0080 to U+009F
    if (byte == 0xC2 && second >= 0x80 && second <= 0x9F) {
        return 2;
    }
    const unsigned third = byte_at(text, at + 2);
    // U+202A to U+202E (E2 80 AA-AE) and U+2066 to U+2069 (E2 81 A6-A9)
    if (byte == 0xE2 && ((second == 0x80 && third >= 0xAA && third <= 0xAE) ||
                         (second == 0x81 && third >= 0xA6 && third <= 0xA9))) {
        return 3;
    }
    return 0;
}

std::string shown(std::string_view text, bool keep_line_ends) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t control = control_at(text, at, keep_line_ends);
        if (control > 0) {
            append_escaped(result, text.substr(at, control));
            at += control;
        } else {
            result += text[at++];
        }
    }
    return result;
}

}  // namespace

std::string shown_text(std::string_view text) {
    return shown(text, false);
}

std::string shown_lines(std::string_view text) {
    return shown(text, true);
}

}  // namespace qv20
