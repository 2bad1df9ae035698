#include "wasm/LinearMemory.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace pdfium_bridge {
namespace {

constexpr uint64_t PageSize = 65536;

// A 64-bit process reserves the module's whole 2 GiB limit at once, so the data never moves. A 32-bit
// process cannot count on 2 GiB of contiguous address space: it starts smaller, extends the range in
// place while the addresses behind it are free, and moves to a larger range only when they are not.
constexpr uint64_t InitialReservation = sizeof(void*) == 8 ? (uint64_t{1} << 31) : (uint64_t{256} << 20);

struct Range {
    uint8_t* base;
    uint64_t size;
};

// The address ranges behind one memory, in address order and back to back. wasm2c fixes the layout of
// wasm_rt_memory_t, which has no room for them, so each memory gets this record when it is allocated, is
// found by its address, and loses it when it is freed: the ranges live exactly as long as the memory, and so
// as long as the instance it is part of. A plain array and a list with a plain head rather than containers:
// a memory is also freed while the library unloads, when other statics may be gone.
struct MemoryRanges {
    const wasm_rt_memory_t* memory;
    std::array<Range, 32> items;
    size_t count;
    MemoryRanges* next;

    const Range* begin() const { return items.data(); }
    const Range* end() const { return items.data() + count; }
    bool full() const { return count == items.size(); }
    void push_back(Range range) { items[count++] = range; }
    const Range& front() const { return items[0]; }

    uint64_t ReservedBytes() const {
        uint64_t total = 0;
        for (const Range& range : *this) {
            total += range.size;
        }
        return total;
    }

    void ReleaseAll() {
        for (const Range& range : *this) {
            VirtualFree(range.base, 0, MEM_RELEASE);
        }
        count = 0;
    }
};

// Every allocated memory's ranges. Changed only by a memory's owner, under the lock that serialises its calls.
MemoryRanges* AllMemories = nullptr;

MemoryRanges* RangesOf(const wasm_rt_memory_t& memory) {
    for (MemoryRanges* ranges = AllMemories; ranges != nullptr; ranges = ranges->next) {
        if (ranges->memory == &memory) {
            return ranges;
        }
    }
    return nullptr;
}

// The memory's record, emptied; null when there was none and none could be made.
MemoryRanges* FreshRangesFor(const wasm_rt_memory_t& memory) {
    if (MemoryRanges* const ranges = RangesOf(memory)) {
        ranges->ReleaseAll();
        return ranges;
    }
    auto* const ranges = new (std::nothrow) MemoryRanges{&memory, {}, 0, AllMemories};
    if (ranges != nullptr) {
        AllMemories = ranges;
    }
    return ranges;
}

void DropRangesOf(const wasm_rt_memory_t& memory) {
    for (MemoryRanges** link = &AllMemories; *link != nullptr; link = &(*link)->next) {
        if ((*link)->memory == &memory) {
            MemoryRanges* const ranges = *link;
            *link = ranges->next;
            ranges->ReleaseAll();
            delete ranges;
            return;
        }
    }
}

uint8_t* Reserve(void* at, uint64_t bytes) {
    return static_cast<uint8_t*>(VirtualAlloc(at, static_cast<SIZE_T>(bytes), MEM_RESERVE, PAGE_NOACCESS));
}

// Commits [from, to) of the memory, range by range: one commit cannot span two reservations.
bool Commit(const MemoryRanges& ranges, uint64_t from, uint64_t to) {
    uint64_t start = 0;
    for (const Range& range : ranges) {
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
bool ExtendInPlace(MemoryRanges& ranges, uint64_t newBytes, uint64_t maxBytes) {
    if (ranges.full()) {
        return false;
    }
    const uint64_t reserved = ranges.ReservedBytes();
    uint8_t* const end = ranges.front().base + reserved;
    for (uint64_t extra : {std::min(reserved, maxBytes - reserved), newBytes - reserved}) {
        if (reserved + extra >= newBytes && Reserve(end, extra) == end) {
            ranges.push_back({end, extra});
            return true;
        }
    }
    return false;
}

// Copies the data into a fresh range of at least newBytes; committed pages start out zeroed.
bool MoveToLargerRange(wasm_rt_memory_t& memory, MemoryRanges& ranges, uint64_t newBytes, uint64_t maxBytes) {
    uint64_t wanted = std::min(std::max(ranges.ReservedBytes() * 2, newBytes), maxBytes);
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
    ranges.ReleaseAll();
    ranges.push_back({base, wanted});
    memory.data = base;
    return true;
}

}  // namespace

bool AllocateLinearMemory(wasm_rt_memory_t& memory, uint32_t initialPages, uint32_t maxPages) {
    MemoryRanges* const ranges = FreshRangesFor(memory);
    if (ranges == nullptr) {
        memory = {};
        return false;
    }
    const uint64_t maxBytes = maxPages * PageSize;
    const uint64_t initialBytes = initialPages * PageSize;
    uint64_t reservation = std::max(std::min(InitialReservation, maxBytes), initialBytes);
    uint8_t* base = Reserve(nullptr, reservation);
    if (base == nullptr) {
        reservation = initialBytes;
        base = Reserve(nullptr, reservation);
    }
    if (base == nullptr) {
        DropRangesOf(memory);
        memory = {};
        return false;
    }
    ranges->push_back({base, reservation});
    if (!Commit(*ranges, 0, initialBytes)) {
        DropRangesOf(memory);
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
    MemoryRanges* const ranges = RangesOf(memory);
    const uint32_t oldPages = memory.pages;
    const uint64_t newPages = uint64_t{oldPages} + deltaPages;
    if (ranges == nullptr || newPages > memory.max_pages) {
        return UINT32_MAX;
    }
    const uint64_t oldBytes = oldPages * PageSize;
    const uint64_t newBytes = newPages * PageSize;
    const uint64_t maxBytes = uint64_t{memory.max_pages} * PageSize;
    if (newBytes > ranges->ReservedBytes()) {
        if (ExtendInPlace(*ranges, newBytes, maxBytes)) {
            if (!Commit(*ranges, oldBytes, newBytes)) {
                return UINT32_MAX;
            }
        } else if (!MoveToLargerRange(memory, *ranges, newBytes, maxBytes)) {
            return UINT32_MAX;
        }
    } else if (!Commit(*ranges, oldBytes, newBytes)) {
        return UINT32_MAX;
    }
    memory.pages = static_cast<uint32_t>(newPages);
    // The module never grows to 4 GiB (its limit is 2 GiB), so the byte size fits in 32 bits.
    memory.size = static_cast<uint32_t>(newBytes);
    return oldPages;
}

void FreeLinearMemory(wasm_rt_memory_t& memory) {
    DropRangesOf(memory);
    memory = {};
}

}  // namespace pdfium_bridge
