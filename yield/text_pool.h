#pragma once

// The texts of the results logs' fields that many runs share (ports, hosts, labels, serial
// numbers, sessions), each kept once and named by a number.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "yield/open_index.h"

namespace qv20::yield {

class TextPool {
  public:
    TextPool();
    // The number of the text; 0 is the empty text.
    uint32_t intern(std::string_view text);
    std::string_view text(uint32_t number) const {
        const Place& place = places_[number];
        return {chunks_[place.chunk].get() + place.at, place.size};
    }

  private:
    static constexpr std::size_t CHUNK = 1u << 20;
    struct Place {
        uint32_t chunk;
        uint32_t at;
        uint32_t size;
    };
    // In pieces of a megabyte (a longer text in its own), so that no text moves as it grows.
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = 0;      // of the last piece
    std::size_t capacity_ = 0;  // of the last piece
    std::vector<Place> places_;
    OpenIndex index_;
};

}  // namespace qv20::yield
