// The module's malloc and free, as the generated code calls them: small blocks go through the instance's
// RecycledBlocks, everything else to the heap compiled into the module, under the names the build gives it.
#pragma once

#include <cstdint>

extern "C" {
uint32_t pdfium_bridge_malloc(void* module, uint32_t size);
void pdfium_bridge_free(void* module, uint32_t address);
}
