/*
 * Prints a line for each image that begins inside the file and accounts for the rest by
 * subtraction, so a huge claimed count costs no extra loop turns, while tallying the images not
 * held whole.
 */
#include "pack/pack_listing.h"

#include <iomanip>
#include <sstream>
#include <string>

#include "base/output.h"

namespace qv20::pack {
namespace {

std::string hex(uint64_t value, int digits) {
    std::ostringstream s;
    s << "0x" << std::hex << std::setw(digits) << std::setfill('0') << value;
    return s.str();
}

// Returns whether the file holds the whole image.
bool print_image(const UnpackImage& pack, uint32_t index) {
    ImageAttr attr = pack.img_attr(index);
    bool whole = pack.img_whole(index);
    std::ostringstream line;
    line << "image " << index << ": size " << attr.img_size << ", attr_a "
         << hex(attr.img_attr_a, 16) << ", attr_b " << hex(attr.img_attr_b, 8);
    if (!whole) {
        line << " (runs past the end of the file)";
    }
    out::print(line.str());
    return whole;
}

}  // namespace

uint64_t print_listing(const UnpackImage& pack) {
    uint32_t count = pack.img_count();
    uint32_t in_file = pack.img_in_file_count();
    out::print("images:", count);
    uint64_t unsound = 0;
    for (uint32_t i = 0; i < in_file; ++i) {
        unsound += print_image(pack, i) ? 0 : 1;
    }
    // Being above in_file, count is at least 1 here, so count - 1 cannot wrap. With 5 images
    // claimed and 3 begun, this prints "images 3 to 4" and adds 2 to the tally.
    if (in_file < count) {
        out::print("images " + std::to_string(in_file) + " to " + std::to_string(count - 1) +
                   ": past the end of the file");
        unsound += count - in_file;
    }
    return unsound;
}

}  // namespace qv20::pack
