// A module's linear memory: one address range reserved up front and committed as the heap grows. Each
// function acts on the memory it is given and on nothing else, so that two memories may live at once.
#pragma once

#include <cstdint>

#include "wasm-rt.h"

namespace pdfium_bridge {

// Allocates the memory with its initial pages committed; false when the address space is not there. These
// three keep the shapes of wasm2c's runtime functions, which only forward to them.
bool AllocateLinearMemory(wasm_rt_memory_t& memory, uint32_t initialPages, uint32_t maxPages);

// Grows by delta pages; the old page count, or UINT32_MAX when the memory cannot grow.
uint32_t GrowLinearMemory(wasm_rt_memory_t& memory, uint32_t deltaPages);

// Gives the memory's address space back; a memory that was never allocated is only cleared.
void FreeLinearMemory(wasm_rt_memory_t& memory);

}  // namespace pdfium_bridge
