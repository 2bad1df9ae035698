#include "instance/ModuleHeap.h"

#include "instance/ModuleInstance.h"

// The module's own heap, renamed when the generated code is split.
extern "C" {
uint32_t w2c_heap_malloc(Z_pdfium_instance_t* module, uint32_t size);
void w2c_heap_free(Z_pdfium_instance_t* module, uint32_t address);
}

using pdfium_bridge::ModuleInstance;

// An instance's code runs on one thread at a time (the session lock), so its recycled blocks need no lock of
// their own.
extern "C" uint32_t pdfium_bridge_malloc(void* module, uint32_t size) {
    if (const uint32_t address = ModuleInstance::Of(module).Recycled().Take(size)) return address;
    return w2c_heap_malloc(static_cast<Z_pdfium_instance_t*>(module), size);
}

extern "C" void pdfium_bridge_free(void* module, uint32_t address) {
    ModuleInstance& instance = ModuleInstance::Of(module);
    const wasm_rt_memory_t& memory = instance.Module()->w2c_memory;
    if (!instance.Recycled().Keep(memory.data, memory.size, address)) {
        w2c_heap_free(instance.Module(), address);
    }
}
