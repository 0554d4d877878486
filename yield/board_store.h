#pragma once

// The boards of one operation, bus width and settings as the runs are read: per board its key,
// the time of its latest run and of its latest passed run, and that run's map as bits. What is
// kept grows with the boards, not with the runs.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "yield/board_identity.h"
#include "yield/map_shape.h"
#include "yield/open_index.h"

namespace qv20::yield {

// Times in whole seconds since 1970 (UTC), as wendrel writes them: 48 bytes a board.
struct BoardRecord {
    BoardKey key;
    uint32_t latest = 0;       // time of its latest run
    uint32_t latest_pass = 0;  // time of its latest passed run, when it has one

    static constexpr uint8_t LATEST_PASSED = 1;
    static constexpr uint8_t PASSED = 2;        // some run passed
    static constexpr uint8_t NAME_SESSION = 4;  // its name needs its session to be told apart
    static constexpr uint8_t NAME_HOST = 8;     // its name needs its host
    bool has(uint8_t flag) const { return (key.flags & flag) != 0; }
    bool passed() const { return has(PASSED); }
    bool latest_passed() const { return has(LATEST_PASSED); }
    void set(uint8_t flag, bool on) {
        key.flags = static_cast<uint8_t>(on ? key.flags | flag : key.flags & ~flag);
    }
};

// A run's time (microseconds since 1970) as a record keeps it.
uint32_t record_time(int64_t micros);

class BoardStore {
  public:
    explicit BoardStore(MapShape shape);

    // The board's number, a new one (`added`) when no run of it was offered before.
    uint32_t find_or_add(const BoardKey& key, bool& added);
    std::size_t size() const { return size_; }
    BoardRecord& operator[](uint32_t board) { return chunks_[board / CHUNK][board % CHUNK]; }
    const BoardRecord& operator[](uint32_t board) const {
        return chunks_[board / CHUNK][board % CHUNK];
    }

    // The board's counted map: 1 where `map` holds 1 (a byte per cell, the shape's size).
    void set_map(uint32_t board, const std::vector<uint8_t>& map);
    bool passed_cell(uint32_t board, std::size_t cell) const {
        return (bits_[board * words_ + cell / 64] >> (cell % 64) & 1) != 0;
    }
    const MapShape& shape() const { return shape_; }

  private:
    MapShape shape_;
    std::size_t words_;
    // In chunks, so that the records neither move nor cost more than their size as they grow.
    static constexpr std::size_t CHUNK = 4096;
    std::vector<std::unique_ptr<BoardRecord[]>> chunks_;
    std::size_t size_ = 0;
    std::deque<uint64_t> bits_;  // `words_` per board
    OpenIndex index_;
};

}  // namespace qv20::yield
