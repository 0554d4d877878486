/*
 * Names a text's encoding from its byte-order mark or, without one, from the zero bytes that ASCII
 * leaves in UTF-16.
 */
#include "base/text_encoding.h"

namespace qv20 {
namespace {

bool starts_with(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// ASCII in UTF-16 without a mark: each character's other byte is zero, and only that one.
bool is_bare_utf16(std::string_view text, std::size_t zero_at) {
    // An empty text would pass the loop unchecked, and an odd length would make the last pair read
    // past the end.
    if (text.size() < 2 || text.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (text[i + zero_at] != '\0' || text[i + 1 - zero_at] == '\0') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string unreadable_encoding(std::string_view text) {
    using namespace std::string_view_literals;
    if (starts_with(text, "\xEF\xBB\xBF"sv)) {
        return "UTF-8 text with a byte-order mark";
    }
    // Tested before UTF-16, whose mark FF FE also begins FF FE 00 00; the sv suffix keeps the zero
    // bytes in the literal's length.
    if (starts_with(text, "\xFF\xFE\0\0"sv) || starts_with(text, "\0\0\xFE\xFF"sv)) {
        return "UTF-32 text";
    }
    if (starts_with(text, "\xFF\xFE"sv) || starts_with(text, "\xFE\xFF"sv) ||
        is_bare_utf16(text, 1) || is_bare_utf16(text, 0)) {
        return "UTF-16 text";
    }
    return "";
}

}  // namespace qv20
