/*
 * Turns the words of a run's settings into numbers and writes such numbers back as text.
 * settings_values picks the reader for each word, and the order it gives the values in is the one
 * settings_names and settings_text count on: the speed first, in decimal, then the hexadecimal
 * ones.
 */
#include "yield/run_settings.h"

#include <cstdio>

#include "base/digits.h"

namespace qv20::yield {
namespace {

constexpr uint64_t MAX_SPEED = 0xFFFFFFFF;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<uint64_t> decimal(std::string_view text) {
    uint64_t value = 0;
    if (read_digits(trimmed(text), 10, MAX_SPEED, value) != DigitFault::NONE) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint64_t> hexadecimal(std::string_view text) {
    // Trimmed before the prefix is looked for, so that " 0x1F" loses both its space and its "0x"
    // and leaves "1F".
    text = trimmed(text);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    uint64_t value = 0;
    if (read_digits(text, 16, UINT64_MAX, value) != DigitFault::NONE) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string hex_text(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::optional<std::vector<uint64_t>> settings_values(std::string_view operation,
                                                     const std::vector<std::string>& words) {
    const bool sdh = operation == "SDH";
    // Must come before words[1] and words[2] are indexed below.
    if (words.size() < (sdh ? 3u : 1u)) {
        return std::nullopt;
    }
    std::vector<std::optional<uint64_t>> read = {decimal(words[0])};
    if (sdh) {
        read.push_back(hexadecimal(words[1]));
        read.push_back(hexadecimal(words[2]));
    }
    std::vector<uint64_t> values;
    // One unreadable word voids the whole set, so a returned vector has three values for SDH and
    // one otherwise.
    for (const auto& value : read) {
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values;
}

const std::vector<std::string>& settings_names(std::string_view operation) {
    static const std::vector<std::string> sdh = {"speed", "pj_dsl", "pj_dsh"};
    static const std::vector<std::string> spi = {"speed"};
    return operation == "SDH" ? sdh : spi;
}

std::string settings_text(const RunSettings& settings) {
    std::string text = settings.operation;
    // Values 200, 1 and 31 on a 4-bit bus give "SDH 200 0x1 0x1f (4-bit bus)"; a bus width of 0
    // adds no bracket.
    for (std::size_t i = 0; i < settings.values.size(); ++i) {
        text += " " + (i == 0 ? std::to_string(settings.values[i]) : hex_text(settings.values[i]));
    }
    if (settings.bus_width != 0) {
        text += " (" + std::to_string(settings.bus_width) + "-bit bus)";
    }
    return text;
}

}  // namespace qv20::yield
