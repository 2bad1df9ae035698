/*
 * Copies bytes into a section backed by the paging file and maps a view only while copying in or
 * out, so the kept bytes take no address space between uses.
 */
#include "KeptBytes.h"

#include <cstring>
#include <new>

namespace pdfium_bridge {

std::shared_ptr<const KeptBytes> KeptBytes::Keep(const void* data, uint32_t size) {
    HANDLE section = nullptr;
    // Zero bytes keep no section, and CopyTo then succeeds without mapping anything.
    if (size > 0) {
        section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
        if (section == nullptr) {
            return nullptr;
        }
        void* const view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size);
        if (view == nullptr) {
            CloseHandle(section);
            return nullptr;
        }
        std::memcpy(view, data, size);
        // The view goes at once; the open section handle alone keeps the bytes.
        UnmapViewOfFile(view);
    }
    try {
        return std::shared_ptr<const KeptBytes>(new KeptBytes(section, size));
    } catch (const std::bad_alloc&) {
        // No KeptBytes owns the section yet, so it is closed here.
        if (section != nullptr) {
            CloseHandle(section);
        }
        return nullptr;
    }
}

KeptBytes::~KeptBytes() {
    if (section_ != nullptr) {
        CloseHandle(section_);
    }
}

bool KeptBytes::CopyTo(uint8_t* destination) const {
    if (size_ == 0) {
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
