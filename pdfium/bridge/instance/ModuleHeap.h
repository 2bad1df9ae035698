// The module's malloc and free, as the generated code calls them: small blocks go through RecycledBlocks,
// everything else to the heap compiled into the module, under the names the build gives it.
#pragma once

#include <cstdint>

extern "C" {
uint32_t pdfium_bridge_malloc(void* module, uint32_t size);
void pdfium_bridge_free(void* module, uint32_t address);
}

namespace pdfium_bridge {

// Forgets the kept blocks of an instance that is going away; the next instance starts with none.
void ForgetRecycledBlocks();

}  // namespace pdfium_bridge
