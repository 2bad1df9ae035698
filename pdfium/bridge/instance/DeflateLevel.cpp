#include "instance/DeflateLevel.h"

#include "instance/IncompressibleData.h"
#include "instance/ModuleInstance.h"

extern "C" uint32_t pdfium_bridge_deflate_level(void* module, uint32_t data, uint32_t size, uint32_t asked) {
    const wasm_rt_memory_t& memory = static_cast<Z_pdfium_instance_t*>(module)->w2c_memory;
    // A range outside the memory is left to zlib, which traps when it reads it.
    if (uint64_t{data} + size > memory.size) {
        return asked;
    }
    return pdfium_bridge::LooksIncompressible(memory.data + data, size) ? 0 : asked;
}
