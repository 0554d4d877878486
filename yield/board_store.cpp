/*
 * Keeps records and pass bits in parallel, both found by a board's number, which is its position
 * in order of arrival. The index only maps a key's hash to that number.
 */
#include "yield/board_store.h"

namespace qv20::yield {

static_assert(sizeof(BoardRecord) == 48, "a board's record is what a million boards cost");

uint32_t record_time(int64_t micros) {
    const int64_t seconds = micros / 1000000;
    // Clamped rather than wrapped: 1,999,999 microseconds give 1, and a time before 1970 gives 0.
    return seconds < 0                     ? 0
           : seconds > INT64_C(0xFFFFFFFF) ? UINT32_MAX
                                           : static_cast<uint32_t>(seconds);
}

BoardStore::BoardStore(MapShape shape) : shape_(shape), words_((shape.cells() + 63) / 64) {}

uint32_t BoardStore::find_or_add(const BoardKey& key, bool& added) {
    const uint64_t hash = key.hash();
    const uint32_t found =
        index_.find(hash, [&](uint32_t board) { return (*this)[board].key.same_board(key); });
    added = found == OpenIndex::NONE;
    if (!added) {
        return found;
    }
    const auto board = static_cast<uint32_t>(size_);
    if (size_ % CHUNK == 0) {
        chunks_.push_back(std::make_unique<BoardRecord[]>(CHUNK));
    }
    ++size_;
    (*this)[board] = {key};
    (*this)[board].key.flags = 0;
    bits_.resize(bits_.size() + words_, 0);
    // Growth hashes the stored keys again, so key.hash() must not depend on the flags, which
    // change later.
    index_.add(board, hash, [this](uint32_t b) { return (*this)[b].key.hash(); });
    return board;
}

void BoardStore::set_map(uint32_t board, const std::vector<uint8_t>& map) {
    for (std::size_t word = 0; word < words_; ++word) {
        uint64_t bits = 0;
        for (std::size_t bit = 0; bit < 64 && word * 64 + bit < map.size(); ++bit) {
            // Cell 70 goes to word 1, bit 6; cells past the end of `map` become 0.
            bits |= static_cast<uint64_t>(map[word * 64 + bit] == 1 ? 1 : 0) << bit;
        }
        bits_[board * words_ + word] = bits;
    }
}

}  // namespace qv20::yield
