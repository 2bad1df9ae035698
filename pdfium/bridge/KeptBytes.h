// A copy of a document's file bytes kept outside the address space, in a section backed by the paging file:
// a merge keeps every input it imported until the merged document is closed, and a 32-bit client has no
// room to keep them beside the module's memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace pdfium_bridge {

class KeptBytes {
public:
    // A copy of data; null when the system has no room for it.
    static std::shared_ptr<const KeptBytes> Keep(const void* data, uint32_t size);

    ~KeptBytes();
    KeptBytes(const KeptBytes&) = delete;
    KeptBytes& operator=(const KeptBytes&) = delete;

    uint32_t Size() const { return size_; }

    // Copies the bytes to destination, which holds Size() bytes; false when no view could be mapped.
    bool CopyTo(uint8_t* destination) const;

private:
    KeptBytes(HANDLE section, uint32_t size) : section_(section), size_(size) {}

    HANDLE section_;  // null for no bytes
    uint32_t size_;
};

}  // namespace pdfium_bridge
