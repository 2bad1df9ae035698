#include "wasm/LinearMemory.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace pdfium_bridge {
namespace {

constexpr uint64_t PageSize = 65536;

// A 64-bit process reserves the module's whole 2 GiB limit at once, so the data never moves. A 32-bit
// process cannot count on 2 GiB of contiguous address space: it starts smaller, extends the range in
// place while the addresses behind it are free, and moves to a larger range only when they are not.
constexpr uint64_t InitialReservation = sizeof(void*) == 8 ? (uint64_t{1} << 31) : (uint64_t{256} << 20);

// The address ranges behind the memory, in address order and back to back. Only one instance lives at
// a time (the bridge rebuilds it after a trap), so one list suffices. A plain array rather than a
// container: the memory is also released while the library unloads, when other statics may be gone.
struct Range {
    uint8_t* base;
    uint64_t size;
};
struct RangeList {
    std::array<Range, 32> items;
    size_t count;
    const Range* begin() const { return items.data(); }
    const Range* end() const { return items.data() + count; }
    bool full() const { return count == items.size(); }
    void push_back(Range range) { items[count++] = range; }
    const Range& front() const { return items[0]; }
} Ranges{};

uint64_t ReservedBytes() {
    uint64_t total = 0;
    for (const Range& range : Ranges) {
        total += range.size;
    }
    return total;
}

void ReleaseAll() {
    for (const Range& range : Ranges) {
        VirtualFree(range.base, 0, MEM_RELEASE);
    }
    Ranges.count = 0;
}

uint8_t* Reserve(void* at, uint64_t bytes) {
    return static_cast<uint8_t*>(VirtualAlloc(at, static_cast<SIZE_T>(bytes), MEM_RESERVE, PAGE_NOACCESS));
}

// Commits [from, to) of the memory, range by range: one commit cannot span two reservations.
bool Commit(uint64_t from, uint64_t to) {
    uint64_t start = 0;
    for (const Range& range : Ranges) {
        const uint64_t end = start + range.size;
        const uint64_t first = std::max(from, start);
        const uint64_t last = std::min(to, end);
        if (first < last &&
            VirtualAlloc(range.base + (first - start), static_cast<SIZE_T>(last - first), MEM_COMMIT,
                         PAGE_READWRITE) == nullptr) {
            return false;
        }
        start = end;
    }
    return to <= start;
}

// Reserves the addresses right behind the current ranges; false when anything else lives there.
bool ExtendInPlace(uint64_t newBytes, uint64_t maxBytes) {
    if (Ranges.full()) {
        return false;
    }
    const uint64_t reserved = ReservedBytes();
    uint8_t* const end = Ranges.front().base + reserved;
    for (uint64_t extra : {std::min(reserved, maxBytes - reserved), newBytes - reserved}) {
        if (reserved + extra >= newBytes && Reserve(end, extra) == end) {
            Ranges.push_back({end, extra});
            return true;
        }
    }
    return false;
}

// Copies the data into a fresh range of at least newBytes; committed pages start out zeroed.
bool MoveToLargerRange(wasm_rt_memory_t& memory, uint64_t newBytes, uint64_t maxBytes) {
    uint64_t wanted = std::min(std::max(ReservedBytes() * 2, newBytes), maxBytes);
    uint8_t* base = Reserve(nullptr, wanted);
    if (base == nullptr && wanted > newBytes) {
        wanted = newBytes;
        base = Reserve(nullptr, wanted);
    }
    if (base == nullptr) {
        return false;
    }
    if (VirtualAlloc(base, static_cast<SIZE_T>(newBytes), MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(base, 0, MEM_RELEASE);
        return false;
    }
    std::memcpy(base, memory.data, memory.size);
    ReleaseAll();
    Ranges.push_back({base, wanted});
    memory.data = base;
    return true;
}

}  // namespace

bool AllocateLinearMemory(wasm_rt_memory_t& memory, uint32_t initialPages, uint32_t maxPages) {
    ReleaseAll();
    const uint64_t maxBytes = maxPages * PageSize;
    const uint64_t initialBytes = initialPages * PageSize;
    uint64_t reservation = std::max(std::min(InitialReservation, maxBytes), initialBytes);
    uint8_t* base = Reserve(nullptr, reservation);
    if (base == nullptr) {
        reservation = initialBytes;
        base = Reserve(nullptr, reservation);
    }
    if (base == nullptr) {
        memory = {};
        return false;
    }
    Ranges.push_back({base, reservation});
    if (!Commit(0, initialBytes)) {
        ReleaseAll();
        memory = {};
        return false;
    }
    memory.data = base;
    memory.pages = initialPages;
    memory.max_pages = maxPages;
    memory.size = static_cast<uint32_t>(initialBytes);
    return true;
}

uint32_t GrowLinearMemory(wasm_rt_memory_t& memory, uint32_t deltaPages) {
    const uint32_t oldPages = memory.pages;
    const uint64_t newPages = uint64_t{oldPages} + deltaPages;
    if (newPages > memory.max_pages) {
        return UINT32_MAX;
    }
    const uint64_t oldBytes = oldPages * PageSize;
    const uint64_t newBytes = newPages * PageSize;
    const uint64_t maxBytes = uint64_t{memory.max_pages} * PageSize;
    if (newBytes > ReservedBytes()) {
        if (ExtendInPlace(newBytes, maxBytes)) {
            if (!Commit(oldBytes, newBytes)) {
                return UINT32_MAX;
            }
        } else if (!MoveToLargerRange(memory, newBytes, maxBytes)) {
            return UINT32_MAX;
        }
    } else if (!Commit(oldBytes, newBytes)) {
        return UINT32_MAX;
    }
    memory.pages = static_cast<uint32_t>(newPages);
    // The module never grows to 4 GiB (its limit is 2 GiB), so the byte size fits in 32 bits.
    memory.size = static_cast<uint32_t>(newBytes);
    return oldPages;
}

void FreeLinearMemory(wasm_rt_memory_t& memory) {
    ReleaseAll();
    memory = {};
}

}  // namespace pdfium_bridge
