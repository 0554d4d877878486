/*
 * Reduces each line, without the white space around it, to two 64-bit hashes made in different
 * ways and keeps the pair in a set, whose refusal of a duplicate becomes the answer.
 */
#include "yield/line_set.h"

#include <cstring>
#include <functional>

namespace qv20::yield {
namespace {

std::string_view trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

// A second hash, of another make than the standard library's, over 8 bytes at a time.
uint64_t word_hash(std::string_view text) {
    constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15;
    uint64_t hash = 0x2545F4914F6CDD1D ^ text.size();
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        hash = (hash ^ word) * MULTIPLIER;
        hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    // The last 0 to 7 bytes go into a zeroed word. Without the size in the seed, "a" and "a"
    // followed by a zero byte would hash alike.
    std::memcpy(&tail, text.data() + at, text.size() - at);
    hash = (hash ^ tail) * MULTIPLIER;
    return hash ^ (hash >> 32);
}

}  // namespace

bool LineSet::insert(std::string_view line) {
    const std::string_view text = trimmed(line);
    return seen_.insert({std::hash<std::string_view>{}(text), word_hash(text)}).second;
}

}  // namespace qv20::yield
