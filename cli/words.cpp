/*
 * Maps typed words to engine codes by upper-casing the word and comparing it with each entry of a
 * fixed table. The media and option lookups share one template and differ only in their table and
 * in the code returned for an unknown word.
 */
#include "cli/words.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/constants.h"

namespace qv20 {
namespace {

struct WordCode {
    const char* word;
    int code;
};

constexpr WordCode MEDIA_WORDS[] = {
    {"DDR", DEV_DDR}, {"SPI", DEV_SPI}, {"SDH", DEV_SDH}, {"USBD", DEV_USBD}};

constexpr WordCode OPTION_WORDS[] = {
    {"8BIT", OPT_SDH_8BIT}, {"800", OPT_DDR_800}, {"667", OPT_DDR_667}, {"SETINFO", OPT_SETINFO}};

// Only the typed word is upper-cased, so a table entry written in lower case would never match. N
// is deduced, so a table can grow freely.
template <std::size_t N>
int lookup(const WordCode (&table)[N], const std::string& word, int unknown) {
    const std::string upper = to_upper(word);
    for (const auto& entry : table) {
        if (upper == entry.word) {
            return entry.code;
        }
    }
    return unknown;
}

}  // namespace

std::string to_upper(std::string word) {
    // Through unsigned char: a byte above 0x7F in a typed word must not reach toupper as a
    // negative value.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return word;
}

int get_media(const std::string& media) {
    return lookup(MEDIA_WORDS, media, DEV_UNKNOWN);
}

int get_option(const std::string& option) {
    return lookup(OPTION_WORDS, option, OPT_UNKNOWN);
}

}  // namespace qv20
