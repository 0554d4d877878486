// Fuzzes the command line's parse over arbitrary argument words: the input split at NUL or
// line feed, a break at the very end opening no further word. Nothing may escape the parse,
// and every answer must be one the program can act on: help and usage texts in full, at most
// one action, word lists that hold only typed words and never begin with a switch.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/words.h"
#include "tests/fuzz/common/fuzz_support.h"

namespace {

std::vector<std::string> words_of(std::string_view input) {
    std::vector<std::string> words;
    while (!input.empty()) {
        const std::size_t end = input.find_first_of(std::string_view("\0\n", 2));
        words.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        input.remove_prefix(end + 1);
    }
    return words;
}

bool ends_with(const std::string& text, std::string_view end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A word typed on its own, the value glued to a switch ("--write=SDH", "-wSDH"), or what
// follows a flag in a group of short switches, which CLI11 reads as a word of its own when it
// looks like a negative number ("-a1" gives "-1").
bool typed(const std::vector<std::string>& words, const std::string& word) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& typed_word) {
        if (typed_word == word) {
            return true;
        }
        if (typed_word.empty() || typed_word[0] != '-') {
            return false;
        }
        return ends_with(typed_word, word) ||
               (!word.empty() && word[0] == '-' && ends_with(typed_word, word.substr(1)));
    });
}

bool is_switch(const std::string& word) {
    return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

void check_list(const std::vector<std::string>& list, const std::vector<std::string>& words) {
    qv20fuzz::require(list.empty() || !is_switch(list.front()));
    for (const auto& word : list) {
        qv20fuzz::require(typed(words, word));
    }
}

void check_run(const qv20::CommandLine& line, const std::vector<std::string>& words) {
    qv20fuzz::require(int{line.convert} + int{line.version} + int{!line.write_words.empty()} <= 1);
    qv20fuzz::require(line.config.empty() || typed(words, line.config));
    check_list(line.option_words, words);
    check_list(line.write_words, words);
}

void check_help(const std::string& text) {
    for (const char* help : {"Config file", "Attach to QV20 Series", "Option flag",
                             "Convert DDR Parameter", "Show version number", "Test Speed"}) {
        qv20fuzz::require(text.find(help) != std::string::npos);
    }
}

// The word tables never fail and keep the word's length through the case change.
void check_words(const std::vector<std::string>& words) {
    for (const auto& word : words) {
        qv20fuzz::require(qv20::to_upper(word).size() == word.size());
        (void)qv20::get_media(word);
        (void)qv20::get_option(word);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto words = words_of(std::string_view(reinterpret_cast<const char*>(data), size));
    const qv20::ParseResult result = qv20::parse_command_line(words);
    switch (result.kind) {
        case qv20::ParseResult::Kind::run:
            qv20fuzz::require(!words.empty());
            check_run(result.line, words);
            break;
        case qv20::ParseResult::Kind::help:
            check_help(result.text);
            break;
        case qv20::ParseResult::Kind::usage_error:
            qv20fuzz::require(!words.empty());
            qv20fuzz::require(result.text.find("wendrel") != std::string::npos);
            qv20fuzz::require(!result.text.empty() && result.text.back() == '\n');
            break;
    }
    check_words(words);
    return 0;
}
