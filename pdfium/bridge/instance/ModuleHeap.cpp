#include "instance/ModuleHeap.h"

#include "instance/ModuleInstance.h"
#include "instance/RecycledBlocks.h"

// The module's own heap, renamed when the generated code is split.
extern "C" {
uint32_t w2c_heap_malloc(Z_pdfium_instance_t* module, uint32_t size);
void w2c_heap_free(Z_pdfium_instance_t* module, uint32_t address);
}

namespace {

// One instance lives at a time and its code runs on one thread at a time (the instance lock), so one set
// of kept blocks serves it without a lock of its own.
pdfium_bridge::RecycledBlocks Kept;

}  // namespace

extern "C" uint32_t pdfium_bridge_malloc(void* module, uint32_t size) {
    if (const uint32_t address = Kept.Take(size)) return address;
    return w2c_heap_malloc(static_cast<Z_pdfium_instance_t*>(module), size);
}

extern "C" void pdfium_bridge_free(void* module, uint32_t address) {
    auto* const instance = static_cast<Z_pdfium_instance_t*>(module);
    if (!Kept.Keep(instance->w2c_memory.data, instance->w2c_memory.size, address)) {
        w2c_heap_free(instance, address);
    }
}

namespace pdfium_bridge {

void ForgetRecycledBlocks() {
    Kept.Forget();
}

}  // namespace pdfium_bridge
