#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv20::pack {

// The bytes of a pack file. Unlike a vector its new bytes are left uninitialised: the file is
// read straight over them, and zeroing a large buffer first costs as much as reading it.
class Buffer {
  public:
    Buffer() = default;
    explicit Buffer(std::size_t size)
        : data_(size ? new uint8_t[size] : nullptr), size_(size), capacity_(size) {}
    Buffer(const uint8_t* from, std::size_t size) : Buffer(size) {
        std::copy(from, from + size, data_.get());
    }

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    const uint8_t* begin() const { return data_.get(); }
    const uint8_t* end() const { return data_.get() + size_; }
    uint8_t operator[](std::size_t at) const { return data_[at]; }

    void shrink_to(std::size_t size) { size_ = std::min(size, size_); }

    // Only for files of unknown size; a sized read never moves the bytes.
    void append(const uint8_t* from, std::size_t count) {
        if (count > capacity_ - size_) {
            std::size_t capacity = std::max(capacity_ * 2, size_ + count);
            std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
            std::copy(begin(), end(), grown.get());
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        std::copy(from, from + count, data_.get() + size_);
        size_ += count;
    }

  private:
    std::unique_ptr<uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace qv20::pack
