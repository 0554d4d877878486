/*
 * Copies text byte by byte, replacing control characters by their hexadecimal codes and letting
 * the line end and other UTF-8 text through.
 */
#include "yield/shown_text.h"

#include <cstdio>

namespace qv20::yield {
namespace {

void append_escaped(std::string& into, unsigned char byte) {
    // Room for a backslash, an x, two digits and the closing null.
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    into += code;
}

}  // namespace

std::string shown_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            append_escaped(shown, byte);
        } else if (c1) {
            append_escaped(shown, byte);
            // The second byte is consumed here, so C2 9B becomes "\xC2\x9B" and the loop goes on
            // after it.
            append_escaped(shown, static_cast<unsigned char>(text[++i]));
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

}  // namespace qv20::yield
