#pragma once

#include <string>

#include "core.h"

namespace qv20 {

// Reads an input file whole. On failure prints `failed_line` and raises ExitRequest carrying
// the error's text.
Bytes read_input(const std::string& path, const std::string& failed_line);

// The little-endian u32 value of up to four bytes received from a board.
uint32_t word_value(const Bytes& bytes);

void put_le(Bytes& out, uint64_t value, int width);

}  // namespace qv20
