#pragma once

// The lines already read, so that a line read twice counts once: a log shipped twice after a
// crash, or the same file named twice. A line is kept as a 128-bit hash of its text without
// the white space around it (syslog puts a blank before a message), not as the text.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace qv20::yield {

class LineSet {
  public:
    // True when the line is new; false when an identical line was inserted before.
    bool insert(std::string_view line);

  private:
    struct Hash {
        uint64_t first;
        uint64_t second;
        bool operator==(const Hash& other) const {
            return first == other.first && second == other.second;
        }
    };
    struct HashOfHash {
        std::size_t operator()(const Hash& hash) const {
            return static_cast<std::size_t>(hash.first);
        }
    };
    std::unordered_set<Hash, HashOfHash> seen_;
};

}  // namespace qv20::yield
