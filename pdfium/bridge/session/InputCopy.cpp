#include "session/InputCopy.h"

#include <cstring>
#include <new>

namespace pdfium_bridge {
namespace {

// Copies up to this size stay on the heap, as long as all of them together stay within HeapBudget.
constexpr uint32_t SmallCopy = 1u << 20;
constexpr uint64_t HeapBudget = 32u << 20;
uint64_t HeapInUse = 0;  // changed under the session lock only

UniqueHandle CopyToSection(const void* data, uint32_t size) {
    UniqueHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr));
    if (!section) {
        return section;
    }
    const UniqueView view(MapViewOfFile(section.Get(), FILE_MAP_WRITE, 0, 0, size));
    if (!view) {
        return UniqueHandle();
    }
    std::memcpy(view.Get(), data, size);
    return section;
}

}  // namespace

std::shared_ptr<const InputCopy> InputCopy::Make(const void* data, uint32_t size) {
    try {
        std::unique_ptr<uint8_t[]> heap;
        UniqueHandle section;
        if (size == 0 || (size <= SmallCopy && HeapInUse + size <= HeapBudget)) {
            heap.reset(new uint8_t[size > 0 ? size : 1]);
            std::memcpy(heap.get(), data, size);
        } else if (!(section = CopyToSection(data, size))) {
            return nullptr;
        }
        std::unique_ptr<InputCopy> copy(new InputCopy(std::move(section), std::move(heap), size));
        if (copy->heap_ != nullptr) {
            HeapInUse += size;
        }
        return std::shared_ptr<const InputCopy>(std::move(copy));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

InputCopy::~InputCopy() {
    if (heap_ != nullptr) {
        HeapInUse -= size_;
    }
}

CallResult InputCopy::CopyTo(uint8_t* destination) const {
    if (heap_ != nullptr) {
        std::memcpy(destination, heap_.get(), size_);
        return CallResult::Ok;
    }
    const UniqueView view(MapViewOfFile(section_.Get(), FILE_MAP_READ, 0, 0, size_));
    if (!view) {
        return CallResult::OutOfMemory;
    }
    std::memcpy(destination, view.Get(), size_);
    return CallResult::Ok;
}

}  // namespace pdfium_bridge
