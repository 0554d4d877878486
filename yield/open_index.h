#pragma once

// A hash index of entries kept elsewhere (a table of records, a pool of texts), by number:
// open addressing over 32-bit numbers, so that a million entries cost a few megabytes rather
// than a node each.

#include <cstdint>
#include <vector>

namespace qv20::yield {

class OpenIndex {
  public:
    static constexpr uint32_t NONE = UINT32_MAX;

    // The number of the entry with this hash for which `same(number)` holds, else NONE.
    template <typename Same>
    uint32_t find(uint64_t hash, const Same& same) const {
        if (slots_.empty()) {
            return NONE;
        }
        for (std::size_t at = hash & mask(); slots_[at] != EMPTY; at = (at + 1) & mask()) {
            if (same(slots_[at])) {
                return slots_[at];
            }
        }
        return NONE;
    }

    // Adds entry `number`, not in the index yet; `hash_of(n)` gives any entry's hash again when
    // the index grows.
    template <typename HashOf>
    void add(uint32_t number, uint64_t hash, const HashOf& hash_of) {
        if ((count_ + 1) * 2 > slots_.size()) {
            grow(hash_of);
        }
        place(number, hash);
        ++count_;
    }

  private:
    static constexpr uint32_t EMPTY = UINT32_MAX;

    std::size_t mask() const { return slots_.size() - 1; }

    void place(uint32_t number, uint64_t hash) {
        std::size_t at = hash & mask();
        while (slots_[at] != EMPTY) {
            at = (at + 1) & mask();
        }
        slots_[at] = number;
    }

    template <typename HashOf>
    void grow(const HashOf& hash_of) {
        std::vector<uint32_t> old(slots_.empty() ? 16 : slots_.size() * 2, EMPTY);
        old.swap(slots_);
        for (const uint32_t number : old) {
            if (number != EMPTY) {
                place(number, hash_of(number));
            }
        }
    }

    std::vector<uint32_t> slots_;
    std::size_t count_ = 0;
};

// A hash of bytes, 8 at a time.
uint64_t bytes_hash(const void* data, std::size_t size, uint64_t seed = 0);

}  // namespace qv20::yield
