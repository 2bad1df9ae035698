#include "session/CopyRegions.h"

#include <algorithm>
#include <new>
#include <vector>

namespace pdfium_bridge {
namespace {

// A region holds this much unless one copy needs more. Few enough regions for a merge of hundreds of inputs
// that finding room costs nothing measurable, and little enough that a small merge does not hold much.
constexpr uint64_t RegionBytes = 8u << 20;

// A 32-bit client has little address space beside the module's memory: there the regions take no more than
// the heap held of copies before, and beyond it copies go to sections outside the address space. A 64-bit
// client has room for all its copies.
constexpr uint64_t RegionBudget = sizeof(void*) < 8 ? (32u << 20) : UINT64_MAX;

constexpr uint64_t Granularity = 64u << 10;  // how VirtualAlloc reserves
constexpr uint32_t Alignment = 16;

uint64_t RoundUp(uint64_t value, uint64_t unit) {
    return (value + unit - 1) / unit * unit;
}

}  // namespace

// Committed pages and the places taken in them, sorted by offset; a new place goes into the first gap that
// holds it. The copies of a merge are taken one after another and given back together when it is closed.
class CopyRegion {
public:
    CopyRegion(UniquePages pages, uint64_t capacity) : pages_(std::move(pages)), capacity_(capacity) {}

    uint8_t* At(uint64_t offset) const { return static_cast<uint8_t*>(pages_.Get()) + offset; }
    uint64_t Capacity() const { return capacity_; }
    bool Unused() const { return places_.empty(); }

    // The offset of room for size bytes, or nothing when no gap holds them. Throws bad_alloc.
    bool Take(uint32_t size, uint64_t& offset) {
        const uint64_t needed = RoundUp(std::max<uint32_t>(size, 1), Alignment);
        uint64_t gapStart = 0;
        auto next = places_.begin();
        for (;; ++next) {
            const uint64_t gapEnd = next == places_.end() ? capacity_ : next->offset;
            if (gapEnd - gapStart >= needed) {
                places_.insert(next, Place{gapStart, needed});
                offset = gapStart;
                return true;
            }
            if (next == places_.end()) {
                return false;
            }
            gapStart = next->offset + next->size;
        }
    }

    void Give(uint64_t offset) noexcept {
        const auto place = std::lower_bound(places_.begin(), places_.end(), offset,
                                            [](const Place& p, uint64_t at) { return p.offset < at; });
        if (place != places_.end() && place->offset == offset) {
            places_.erase(place);
        }
    }

private:
    struct Place {
        uint64_t offset;
        uint64_t size;
    };

    UniquePages pages_;
    uint64_t capacity_;
    std::vector<Place> places_;
};

namespace {

// The regions kept. A region the list no longer holds (only as the library is unloaded with documents open)
// lives on until its last copy goes.
std::vector<std::shared_ptr<CopyRegion>> Regions;
uint64_t RegionsCapacity = 0;

std::shared_ptr<CopyRegion> AddRegion(uint32_t size) {
    const uint64_t needed = RoundUp(std::max<uint32_t>(size, 1), Granularity);
    if (RegionsCapacity >= RegionBudget || needed > RegionBudget - RegionsCapacity) {
        return nullptr;
    }
    const uint64_t bytes = std::max(needed, std::min(RegionBytes, RegionBudget - RegionsCapacity));
    UniquePages pages(VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!pages) {
        return nullptr;
    }
    auto region = std::make_shared<CopyRegion>(std::move(pages), bytes);
    Regions.push_back(region);
    RegionsCapacity += bytes;
    return region;
}

}  // namespace

CopyPlace::~CopyPlace() {
    if (region_ != nullptr) {
        region_->Give(offset_);
    }
}

CopyPlace::CopyPlace(CopyPlace&& other) noexcept
    : region_(std::move(other.region_)), offset_(other.offset_) {}

CopyPlace CopyPlace::Take(uint32_t size) {
    try {
        uint64_t offset = 0;
        for (const auto& region : Regions) {
            if (region->Take(size, offset)) {
                return CopyPlace(region, offset);
            }
        }
        if (auto region = AddRegion(size); region != nullptr && region->Take(size, offset)) {
            return CopyPlace(std::move(region), offset);
        }
    } catch (const std::bad_alloc&) {
    }
    return CopyPlace();
}

uint8_t* CopyPlace::Bytes() const {
    return region_->At(offset_);
}

void ReleaseUnusedCopyRegions() {
    std::erase_if(Regions, [](const std::shared_ptr<CopyRegion>& region) {
        if (!region->Unused()) {
            return false;
        }
        RegionsCapacity -= region->Capacity();
        return true;
    });
}

uint64_t CopyRegionBytes() {
    return RegionsCapacity;
}

}  // namespace pdfium_bridge
