// A copy of a document's file bytes, held while a recipe needs it. A merge holds a copy of every input it
// imported until the merged document is closed, and a 32-bit client has no room for them all beside the
// module's memory: beyond a small heap budget, copies go to sections backed by the paging file, outside the
// address space.
// Small inputs stay on the heap because a section costs several system calls however small it is.
#pragma once

#include <cstdint>
#include <memory>

#include "CallResult.h"
#include "HandleOwners.h"

namespace pdfium_bridge {

class InputCopy {
public:
    // A copy of data; null when the system has no room for it.
    static std::shared_ptr<const InputCopy> Make(const void* data, uint32_t size);

    ~InputCopy();
    InputCopy(const InputCopy&) = delete;
    InputCopy& operator=(const InputCopy&) = delete;

    uint32_t Size() const { return size_; }

    // Copies the bytes to destination, which holds Size() bytes; OutOfMemory when no view could be mapped.
    CallResult CopyTo(uint8_t* destination) const;

private:
    InputCopy(UniqueHandle section, std::unique_ptr<uint8_t[]> heap, uint32_t size)
        : section_(std::move(section)), heap_(std::move(heap)), size_(size) {}

    UniqueHandle section_;             // the copy in a section, or empty
    std::unique_ptr<uint8_t[]> heap_;  // the copy on the heap, or null
    uint32_t size_;
};

}  // namespace pdfium_bridge
