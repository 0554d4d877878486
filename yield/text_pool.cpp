/*
 * Stores each distinct text once, in chunks that are only appended to, and names it by its
 * position in places_. intern hashes the text, asks the index for an equal one and copies the
 * bytes in only when there is none. Chunks are never moved or freed while the pool lives, so views
 * from text() stay valid that long.
 */
#include "yield/text_pool.h"

#include <algorithm>
#include <cstring>

namespace qv20::yield {

uint64_t bytes_hash(const void* data, std::size_t size, uint64_t seed) {
    constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15;
    const auto* bytes = static_cast<const char*>(data);
    // The size is mixed in because the tail is padded with zeros: "a" and "a" followed by a zero
    // byte have the same tail word.
    uint64_t hash = (0x2545F4914F6CDD1D ^ seed) + size;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * MULTIPLIER;
        hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes + at, size - at);
    hash = (hash ^ tail) * MULTIPLIER;
    return hash ^ (hash >> 32);
}

TextPool::TextPool() {
    // Gives number 0 a real chunk to point into; capacity_ stays 0, so the first text stored opens
    // a chunk of its own.
    chunks_.push_back(std::make_unique<char[]>(1));
    places_.push_back({0, 0, 0});
}

uint32_t TextPool::intern(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const uint64_t hash = bytes_hash(text.data(), text.size());
    const uint32_t found =
        index_.find(hash, [&](uint32_t number) { return this->text(number) == text; });
    if (found != OpenIndex::NONE) {
        return found;
    }
    if (used_ + text.size() > capacity_) {
        capacity_ = std::max(CHUNK, text.size());
        chunks_.push_back(std::make_unique<char[]>(capacity_));
        used_ = 0;
    }
    std::memcpy(chunks_.back().get() + used_, text.data(), text.size());
    const auto number = static_cast<uint32_t>(places_.size());
    places_.push_back({static_cast<uint32_t>(chunks_.size() - 1), static_cast<uint32_t>(used_),
                       static_cast<uint32_t>(text.size())});
    used_ += text.size();
    index_.add(number, hash, [&](uint32_t n) {
        const std::string_view t = this->text(n);
        return bytes_hash(t.data(), t.size());
    });
    return number;
}

}  // namespace qv20::yield
