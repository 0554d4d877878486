#pragma once

#include <cstdint>

#include "pack/unpack_image.h"

namespace qv20::pack {

// Prints the image count and one line per image that begins inside the file; the images past
// its end (they read as empty) share one line, however many there are. Returns how many images
// the file does not hold whole.
uint64_t print_listing(const UnpackImage& pack);

}  // namespace qv20::pack
