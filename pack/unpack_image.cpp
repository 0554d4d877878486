#include "pack/unpack_image.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/exit_request.h"
#include "base/output.h"
#include "pack/field_read.h"
#include "pack/file_bytes.h"
#include "pack/pack_crc.h"

namespace qv20 {
namespace {

constexpr char MARKER[] = {' ', 'Q', 'Z', 'R'};
constexpr uint64_t CRC_POS = 4;
constexpr uint64_t COUNT_POS = 8;
constexpr uint64_t FIRST_ENTRY_POS = 16;
constexpr uint64_t ENTRY_HEADER_SIZE = 24;

pack::FileBytes read_or_raise(const std::string& pack_file_name, int nocrc) {
    try {
        return pack::read_file_bytes(pack_file_name, nocrc == 0, COUNT_POS);
    } catch (const pack::FileReadError& error) {
        out::print("Open " + pack_file_name + " failed");
        throw ExitRequest(std::string(error.what()));
    } catch (const std::bad_alloc&) {
        // A file larger than the memory that can be had for it cannot be read whole either.
        out::print("Open " + pack_file_name + " failed");
        throw ExitRequest(std::string("Cannot allocate memory"));
    }
}

bool has_marker(const pack::Buffer& bytes) {
    return bytes.size() >= sizeof(MARKER) &&
           std::equal(std::begin(MARKER), std::end(MARKER), bytes.begin(),
                      [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

// Entries start on multiples of 16 counted from the start of the file.
uint64_t next_entry_pos(uint64_t pos, uint64_t img_size) {
    uint64_t end = pack::add_saturating(pack::add_saturating(pos, ENTRY_HEADER_SIZE), img_size);
    return (end & 0xF) ? pack::add_saturating(end, 16 - (end & 0xF)) : end;
}

}  // namespace

UnpackImage::UnpackImage(const std::string& pack_file_name, int nocrc)
    : UnpackImage(FromBytes{}, pack_file_name, read_or_raise(pack_file_name, nocrc), nocrc) {}

UnpackImage UnpackImage::from_bytes(const std::string& pack_file_name, const uint8_t* data,
                                    std::size_t size, int nocrc) {
    pack::FileBytes held{pack::Buffer(data, size), std::nullopt};
    return UnpackImage(FromBytes{}, pack_file_name, std::move(held), nocrc);
}

UnpackImage::UnpackImage(FromBytes, const std::string& pack_file_name, pack::FileBytes read,
                         int nocrc)
    : pack_data_(std::move(read.bytes)) {
    check(pack_file_name, nocrc, read.crc);
    image_cnt_ = static_cast<uint32_t>(pack::read_le(pack_data_, COUNT_POS, 4));
    walk_entries();
}

// crc, when the read already took it, is that of every byte from offset 8 on.
void UnpackImage::check(const std::string& pack_file_name, int nocrc,
                        std::optional<uint32_t> crc) const {
    if (!has_marker(pack_data_)) {
        out::print(pack_file_name + " marker check failed");
        throw ExitRequest(STATUS_OK);
    }
    out::print("Waiting for unpack Images ...");
    if (nocrc != 0) {
        return;
    }
    out::print("check pack file crc32 ...");
    // A file of the marker alone has no stored CRC; it reads as 0, which is the CRC of no bytes.
    auto stored = static_cast<uint32_t>(pack::read_le(pack_data_, CRC_POS, 4));
    if (!crc) {
        crc = pack_data_.size() > COUNT_POS
                  ? pack::crc32_of(0, pack_data_.data() + COUNT_POS, pack_data_.size() - COUNT_POS)
                  : 0;
    }
    if (*crc != stored) {
        out::print(pack_file_name + " CRC check failed");
        throw ExitRequest(STATUS_OK);
    }
}

// Positions only grow, so the first entry that begins at or past the end of the file ends the
// walk: it and every later one read as zero. An entry that begins inside the file but runs past
// its end is kept; its missing bytes read as zero like any other.
void UnpackImage::walk_entries() {
    uint64_t pos = FIRST_ENTRY_POS;
    for (uint32_t i = 0; i < image_cnt_ && pos < pack_data_.size(); ++i) {
        entry_pos_.push_back(pos);
        pos = next_entry_pos(pos, pack::read_le(pack_data_, pos, 8));
    }
}

ImageAttr UnpackImage::attr_at(uint32_t index) const {
    if (index >= entry_pos_.size()) {
        return {};
    }
    uint64_t pos = entry_pos_[index];
    return {pack::read_le(pack_data_, pos, 8), pack::read_le(pack_data_, pos + 8, 8),
            static_cast<uint32_t>(pack::read_le(pack_data_, pos + 16, 4))};
}

ImageAttr UnpackImage::img_attr(uint32_t index) const {
    if (index >= image_cnt_) {
        out::print("Invalid image index");
        return {};
    }
    return attr_at(index);
}

std::vector<uint8_t> UnpackImage::img_content(uint32_t index, uint64_t offset,
                                              uint64_t size) const {
    if (index >= image_cnt_) {
        out::print("Invalid image index");
        return {};
    }
    uint64_t img_size = attr_at(index).img_size;
    if (offset > img_size || size > img_size - offset) {
        out::print("Invalid offset");
        return {};
    }
    auto [start, length] = present_range(index, offset, size);
    return std::vector<uint8_t>(pack_data_.begin() + start, pack_data_.begin() + start + length);
}

bool UnpackImage::img_whole(uint32_t index) const {
    if (index >= entry_pos_.size()) {
        return false;
    }
    uint64_t img_offset = entry_pos_[index] + ENTRY_HEADER_SIZE;
    return img_offset <= pack_data_.size() &&
           attr_at(index).img_size <= pack_data_.size() - img_offset;
}

std::pair<uint64_t, uint64_t> UnpackImage::present_range(uint32_t index, uint64_t offset,
                                                         uint64_t size) const {
    // A non-empty image belongs to an entry that begins inside the file, so entry_pos_ holds it.
    if (size == 0 || index >= entry_pos_.size()) {
        return {0, 0};
    }
    uint64_t img_offset = entry_pos_[index] + ENTRY_HEADER_SIZE;
    uint64_t start =
        std::min<uint64_t>(pack::add_saturating(img_offset, offset), pack_data_.size());
    return {start, std::min<uint64_t>(size, pack_data_.size() - start)};
}

}  // namespace qv20
