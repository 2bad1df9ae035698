/*
 * Copies input bytes into a place in a kept region when one has room, otherwise into a section
 * backed by the paging file, and copies them back out on request; a zero-size copy gets neither.
 */
#include "session/InputCopy.h"

#include <cstring>
#include <new>

namespace pdfium_bridge {
namespace {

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
        CopyPlace place = CopyPlace::Take(size);
        UniqueHandle section;
        if (place) {
            std::memcpy(place.Bytes(), data, size);
        } else if (size != 0 && !(section = CopyToSection(data, size))) {
            return nullptr;
        }
        return std::shared_ptr<const InputCopy>(new InputCopy(std::move(place), std::move(section), size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CallResult InputCopy::CopyTo(uint8_t* destination) const {
    if (size_ == 0) {
        return CallResult::Ok;
    }
    if (place_) {
        std::memcpy(destination, place_.Bytes(), size_);
        return CallResult::Ok;
    }
    // A section copy needs a view mapped for each call; when none can be had, OutOfMemory is
    // returned and destination is left untouched.
    const UniqueView view(MapViewOfFile(section_.Get(), FILE_MAP_READ, 0, 0, size_));
    if (!view) {
        return CallResult::OutOfMemory;
    }
    std::memcpy(destination, view.Get(), size_);
    return CallResult::Ok;
}

}  // namespace pdfium_bridge
