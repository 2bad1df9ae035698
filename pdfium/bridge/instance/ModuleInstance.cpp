#include "instance/ModuleInstance.h"

#include "instance/ModuleHeap.h"
#include "thread/ModuleThread.h"
#include "instance/SaveWriter.h"
#include "wasm/TrapGuard.h"

namespace pdfium_bridge {
namespace {

struct Instance {
    Z_pdfium_instance_t module;
    Z_env_instance_t env;
    Z_wasi_snapshot_preview1_instance_t wasi;
};

Instance Current{};
bool Live = false;
uint32_t Generation = 0;
uint32_t WriteSlot = 0;

void FreeCurrent() {
    Z_pdfium_free(&Current.module);
    Current = {};
    ForgetRecycledBlocks();
}

// Adds one table slot that PDFium's call_indirect accepts as int (*)(FPDF_FILEWRITE*, const void*, unsigned long).
uint32_t AddWriteBlockSlot(Z_pdfium_instance_t& module) {
    const wasm_rt_funcref_t entry{
        wasm_rt_register_func_type(3, 1, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32, WASM_RT_I32),
        reinterpret_cast<wasm_rt_function_ptr_t>(&WriteBlockFromModule),
        &module,
    };
    const uint32_t slot = wasm_rt_grow_funcref_table(&module.w2c___indirect_function_table, 1, entry);
    if (slot == UINT32_MAX) {
        Trap(WASM_RT_TRAP_OOB);
    }
    return slot;
}

// Gives the instance's address space back when the library is unloaded: a 32-bit client that loads and
// frees the library repeatedly would otherwise lose hundreds of MB of addresses each time.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() {
        if (Live) {
            DiscardModule();
        }
    }
} releaseAtUnload;

}  // namespace

Z_pdfium_instance_t* LiveModule() {
    return Live ? &Current.module : nullptr;
}

uint32_t InstanceGeneration() {
    return Generation;
}

bool EnsureLiveModule() {
    if (Live) {
        return true;
    }
    static bool typesRegistered = false;
    if (!typesRegistered) {
        Z_pdfium_init_module();
        typesRegistered = true;
    }
    Current = {};
    Current.env.module = &Current.module;
    Current.wasi.module = &Current.module;
    // Building the instance (memory, data, table) is host code and runs on this thread while the module
    // thread starts, which takes most of a millisecond under Wine; the module's own code then runs there.
    const bool built = StartModuleThread() &&
                       RunTrapGuarded([] {
                           Z_pdfium_instantiate(&Current.module, &Current.env, &Current.wasi);
                           WriteSlot = AddWriteBlockSlot(Current.module);
                       }) &&
                       RunModuleCall([] {
                           Z_pdfiumZ___wasm_call_ctors(&Current.module);
                           // Initialised here rather than in FPDF_InitLibrary so that a rebuilt instance is
                           // ready too.
                           Z_pdfiumZ_FPDF_InitLibrary(&Current.module);
                       });
    if (!built) {
        FreeCurrent();
        return false;
    }
    Live = true;
    ++Generation;
    return true;
}

void DiscardModule() {
    FreeCurrent();
    Live = false;
}

uint32_t WriteBlockTableIndex() {
    return WriteSlot;
}

uint8_t* ModuleBytes(Z_pdfium_instance_t* module, uint32_t address, uint64_t length) {
    if (uint64_t{address} + length > module->w2c_memory.size) {
        Trap(WASM_RT_TRAP_OOB);
    }
    return module->w2c_memory.data + address;
}

}  // namespace pdfium_bridge
