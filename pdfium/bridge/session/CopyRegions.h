// Memory for the copies of inputs that stays committed from one call to the next. Under Wine, fresh memory for
// each copy cost most of a load: a 90 KB input took 0.24 ms from the heap, which maps and unmaps blocks of that
// size every time, and a 1.2 MB input 4.3 ms in a section of its own, against 2.3 ms of PDFium's own work.
// A region is committed once and serves copy after copy; the regions no copy uses are given back when the
// library has been idle for a while (ReleaseUnusedCopyRegions). Changed under the session lock only.
#pragma once

#include <cstdint>
#include <memory>

#include "HandleOwners.h"

namespace pdfium_bridge {

class CopyRegion;

// Room for one copy in a region, which stays alive as long as the place does.
class CopyPlace {
public:
    CopyPlace() = default;
    ~CopyPlace();
    CopyPlace(CopyPlace&& other) noexcept;
    CopyPlace& operator=(CopyPlace&& other) = delete;
    CopyPlace(const CopyPlace&) = delete;
    CopyPlace& operator=(const CopyPlace&) = delete;

    // Room for size bytes; empty when the regions are at their budget or the system has no memory for another.
    static CopyPlace Take(uint32_t size);

    explicit operator bool() const { return region_ != nullptr; }
    uint8_t* Bytes() const;

private:
    CopyPlace(std::shared_ptr<CopyRegion> region, uint64_t offset) : region_(std::move(region)), offset_(offset) {}

    std::shared_ptr<CopyRegion> region_;
    uint64_t offset_ = 0;
};

// Gives back every region that holds no copy.
void ReleaseUnusedCopyRegions();

// The bytes of the regions kept, in use or not.
uint64_t CopyRegionBytes();

}  // namespace pdfium_bridge
