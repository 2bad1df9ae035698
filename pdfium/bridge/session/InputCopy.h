// A copy of a document's file bytes, held while a recipe needs it. A merge holds a copy of every input it
// imported until the merged document is closed. Copies go to memory kept committed across calls
// (CopyRegions.h); beyond what a 32-bit client's address space can spare for them, to sections backed by the
// paging file, outside the address space.
#pragma once

#include <cstdint>
#include <memory>

#include "CallResult.h"
#include "HandleOwners.h"
#include "session/CopyRegions.h"

namespace pdfium_bridge {

class InputCopy {
public:
    // A copy of data; null when the system has no room for it.
    static std::shared_ptr<const InputCopy> Make(const void* data, uint32_t size);

    InputCopy(const InputCopy&) = delete;
    InputCopy& operator=(const InputCopy&) = delete;

    uint32_t Size() const { return size_; }

    // True when the copy lives in a section, outside the address space.
    bool OutsideAddressSpace() const { return static_cast<bool>(section_); }

    // Copies the bytes to destination, which holds Size() bytes; OutOfMemory when no view could be mapped.
    CallResult CopyTo(uint8_t* destination) const;

private:
    InputCopy(CopyPlace place, UniqueHandle section, uint32_t size)
        : place_(std::move(place)), section_(std::move(section)), size_(size) {}

    CopyPlace place_;       // the copy in a kept region, or empty
    UniqueHandle section_;  // the copy in a section, or empty (as for no bytes at all)
    uint32_t size_;
};

}  // namespace pdfium_bridge
