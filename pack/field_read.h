#pragma once

// Reads of the fields of a pack file, which may be short or lie about its positions; the
// codec itself is base/le_bytes.h.

#include <cstddef>
#include <cstdint>

#include "base/le_bytes.h"
#include "pack/pack_buffer.h"

namespace qv20::pack {

// A value whose bytes run past the end of the file keeps the bytes that are present and reads
// the missing ones as zero, so a short or lying file never reads outside its buffer.
inline uint64_t read_le(const Buffer& bytes, uint64_t pos, unsigned width) {
    return pos >= bytes.size() ? 0 : get_le(bytes.data() + pos, bytes.size() - pos, width);
}

// Positions in a pack file are taken on trust from the file; they stop at the top of the range
// rather than wrap around to the start of the buffer.
inline uint64_t add_saturating(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace qv20::pack
