#include "session/InputCopy.h"

#include <cstring>
#include <new>

namespace pdfium_bridge {
namespace {

// Copies up to this size stay on the heap, as long as all of them together stay within HeapBudget.
constexpr uint32_t SmallCopy = 1u << 20;
constexpr uint64_t HeapBudget = 32u << 20;
uint64_t HeapInUse = 0;  // changed under the instance lock only

HANDLE CopyToSection(const void* data, uint32_t size) {
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
    if (section == nullptr) {
        return nullptr;
    }
    void* const view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size);
    if (view == nullptr) {
        CloseHandle(section);
        return nullptr;
    }
    std::memcpy(view, data, size);
    UnmapViewOfFile(view);
    return section;
}

}  // namespace

std::shared_ptr<const InputCopy> InputCopy::Keep(const void* data, uint32_t size) {
    HANDLE section = nullptr;
    try {
        std::unique_ptr<uint8_t[]> heap;
        if (size == 0 || (size <= SmallCopy && HeapInUse + size <= HeapBudget)) {
            heap.reset(new uint8_t[size > 0 ? size : 1]);
            std::memcpy(heap.get(), data, size);
        } else if ((section = CopyToSection(data, size)) == nullptr) {
            return nullptr;
        }
        auto* const kept = new InputCopy(section, std::move(heap), size);
        section = nullptr;  // the object owns it now
        if (kept->heap_ != nullptr) {
            HeapInUse += size;
        }
        return std::shared_ptr<const InputCopy>(kept);  // deletes kept when it cannot allocate
    } catch (const std::bad_alloc&) {
        if (section != nullptr) {
            CloseHandle(section);
        }
        return nullptr;
    }
}

InputCopy::~InputCopy() {
    if (section_ != nullptr) {
        CloseHandle(section_);
    }
    if (heap_ != nullptr) {
        HeapInUse -= size_;
    }
}

bool InputCopy::CopyTo(uint8_t* destination) const {
    if (heap_ != nullptr) {
        std::memcpy(destination, heap_.get(), size_);
        return true;
    }
    const void* const view = MapViewOfFile(section_, FILE_MAP_READ, 0, 0, size_);
    if (view == nullptr) {
        return false;
    }
    std::memcpy(destination, view, size_);
    UnmapViewOfFile(view);
    return true;
}

}  // namespace pdfium_bridge
