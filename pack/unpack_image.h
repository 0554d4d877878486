#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pack/file_bytes.h"

namespace qv20 {

// The three header values of one image of a pack file, handed out unchanged.
struct ImageAttr {
    uint64_t img_size = 0;
    uint64_t img_attr_a = 0;
    uint32_t img_attr_b = 0;

    bool operator==(const ImageAttr& other) const {
        return img_size == other.img_size && img_attr_a == other.img_attr_a &&
               img_attr_b == other.img_attr_b;
    }
};

// A pack file (several images one after another behind a small header) held whole in memory.
//
// Making a reader prints "Waiting for unpack Images ..." and, when the CRC is checked,
// "check pack file crc32 ...". It raises ExitRequest:
//   - with the system's error text after "Open {name} failed" when the file cannot be read;
//   - with status 0 after "{name} marker check failed" when it does not begin with " QZR";
//   - with status 0 after "{name} CRC check failed" when nocrc is 0 and the CRC-32 of every
//     byte from offset 8 on differs from the value at offset 4.
//
// The image count and sizes are taken on trust. Entries that lie past the end of the file read
// as zero; they are answered without being stored, so a count of 2^32 - 1 costs nothing.
class UnpackImage {
  public:
    UnpackImage(const std::string& pack_file_name, int nocrc);

    // The same reader over a copy of bytes already in memory; pack_file_name only names them
    // in messages.
    static UnpackImage from_bytes(const std::string& pack_file_name, const uint8_t* data,
                                  std::size_t size, int nocrc);

    uint32_t img_count() const { return image_cnt_; }

    // How many images begin inside the file; every later one reads as (0, 0, 0) and is empty.
    uint32_t img_in_file_count() const { return static_cast<uint32_t>(entry_pos_.size()); }

    // (0, 0, 0) after "Invalid image index" for an index not below the count.
    ImageAttr img_attr(uint32_t index) const;

    // size bytes of the image from offset on, cut short where the file ends. Empty after
    // "Invalid image index" or "Invalid offset" when the range is not inside the image.
    std::vector<uint8_t> img_content(uint32_t index, uint64_t offset, uint64_t size) const;

    // Whether the file holds the image's entry header and all img_size bytes of it. Prints
    // nothing; false for an index not below the count.
    bool img_whole(uint32_t index) const;

  private:
    struct FromBytes {};
    UnpackImage(FromBytes, const std::string& pack_file_name, pack::FileBytes read, int nocrc);

    void check(const std::string& pack_file_name, int nocrc, std::optional<uint32_t> crc) const;
    void walk_entries();
    ImageAttr attr_at(uint32_t index) const;
    // Where in pack_data_ the range of image index from offset on begins, and how long it is
    // there; the range is cut at the end of the file.
    std::pair<uint64_t, uint64_t> present_range(uint32_t index, uint64_t offset,
                                                uint64_t size) const;

    pack::Buffer pack_data_;
    uint32_t image_cnt_ = 0;
    // File position of each entry that begins inside the file, in file order; its fields are
    // read from pack_data_ when asked for.
    std::vector<uint64_t> entry_pos_;
};

}  // namespace qv20
