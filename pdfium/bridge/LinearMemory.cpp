#include "LinearMemory.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace pdfium_bridge {
namespace {

constexpr uint64_t PageSize = 65536;

// A 64-bit process reserves the module's whole 2 GiB limit at once, so the data never moves. A 32-bit
// process cannot count on 2 GiB of contiguous address space, so it starts smaller and moves to a
// larger reservation when the heap outgrows it.
constexpr uint64_t InitialReservation = sizeof(void*) == 8 ? (uint64_t{1} << 31) : (uint64_t{256} << 20);

// Only one instance lives at a time (the bridge rebuilds it after a trap), so one record suffices.
uint64_t ReservedBytes = 0;

uint8_t* Reserve(uint64_t bytes) {
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE, PAGE_NOACCESS));
}

bool Commit(uint8_t* base, uint64_t from, uint64_t to) {
    if (to <= from) {
        return true;
    }
    return VirtualAlloc(base + from, static_cast<SIZE_T>(to - from), MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// Moves the data into a fresh reservation of at least newBytes; committed pages start out zeroed.
bool MoveToLargerReservation(wasm_rt_memory_t& memory, uint64_t newBytes, uint64_t maxBytes) {
    uint64_t wanted = std::min(std::max(ReservedBytes * 2, newBytes), maxBytes);
    uint8_t* base = Reserve(wanted);
    if (base == nullptr && wanted > newBytes) {
        wanted = newBytes;
        base = Reserve(wanted);
    }
    if (base == nullptr) {
        return false;
    }
    if (!Commit(base, 0, newBytes)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return false;
    }
    std::memcpy(base, memory.data, memory.size);
    VirtualFree(memory.data, 0, MEM_RELEASE);
    memory.data = base;
    ReservedBytes = wanted;
    return true;
}

}  // namespace

bool AllocateLinearMemory(wasm_rt_memory_t& memory, uint32_t initialPages, uint32_t maxPages) {
    const uint64_t maxBytes = maxPages * PageSize;
    const uint64_t initialBytes = initialPages * PageSize;
    uint64_t reservation = std::max(std::min(InitialReservation, maxBytes), initialBytes);
    uint8_t* base = Reserve(reservation);
    if (base == nullptr) {
        reservation = initialBytes;
        base = Reserve(reservation);
    }
    if (base == nullptr || !Commit(base, 0, initialBytes)) {
        if (base != nullptr) {
            VirtualFree(base, 0, MEM_RELEASE);
        }
        memory = {};
        return false;
    }
    ReservedBytes = reservation;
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
    if (newBytes > ReservedBytes) {
        if (!MoveToLargerReservation(memory, newBytes, uint64_t{memory.max_pages} * PageSize)) {
            return UINT32_MAX;
        }
    } else if (!Commit(memory.data, oldBytes, newBytes)) {
        return UINT32_MAX;
    }
    memory.pages = static_cast<uint32_t>(newPages);
    // The module never grows to 4 GiB (its limit is 2 GiB), so the byte size fits in 32 bits.
    memory.size = static_cast<uint32_t>(newBytes);
    return oldPages;
}

void FreeLinearMemory(wasm_rt_memory_t& memory) {
    if (memory.data != nullptr) {
        VirtualFree(memory.data, 0, MEM_RELEASE);
    }
    memory = {};
    ReservedBytes = 0;
}

}  // namespace pdfium_bridge
