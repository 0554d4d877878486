#pragma once

#include <string>

#include "pack/unpack_image.h"

namespace qv20::pack {

// The file name of one extracted image: "image-000.bin", "image-001.bin", ...
std::string image_file_name(uint32_t index);

// Writes every image that begins inside the file to a file of its own in dir, creating dir if
// needed: dir is opened by the one opening rule (base/file_io.h: a link among its folders, its
// last part too, is followed only where the kernel's protected_symlinks would follow it) and
// each image is written under the open folder by name. Raises ExitRequest with a message naming
// the file when one cannot be written; an existing entry of that name that is not a regular
// file (a link could lead out of dir) counts as one that cannot be written.
void extract_images(const UnpackImage& pack, const std::string& dir);

}  // namespace qv20::pack
