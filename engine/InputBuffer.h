#pragma once
// The bytes of one input at a time. One allocation serves all the inputs of a call and grows only when a larger
// file comes, so that merging many files neither allocates nor zero-fills once per file.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class InputBuffer {
public:
    // Room for exactly `size` bytes, which the caller then fills; what the buffer held before is not kept. A
    // larger buffer is taken only after the old one is freed, so no more than one input is ever held.
    uint8_t* Prepare(size_t size) {
        if (size > capacity_) {
            bytes_.reset();
            capacity_ = 0;
            size_ = 0;
            bytes_ = std::make_unique_for_overwrite<uint8_t[]>(size);
            capacity_ = size;
        }
        size_ = size;
        return bytes_.get();
    }
    void Release() noexcept {
        bytes_.reset();
        capacity_ = 0;
        size_ = 0;
    }

    const uint8_t* data() const noexcept { return bytes_.get(); }
    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

}  // namespace engine
