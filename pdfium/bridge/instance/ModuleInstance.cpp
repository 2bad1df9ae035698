#include "instance/ModuleInstance.h"

#include <new>
#include <type_traits>

#include "instance/CallTimeBounds.h"
#include "instance/SaveWriter.h"
#include "thread/ModuleThread.h"
#include "wasm/TrapGuard.h"

namespace pdfium_bridge {
namespace {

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

}  // namespace

ModuleInstance::ModuleInstance(uint32_t generation)
    : module_{}, env_{&module_}, wasi_{&module_}, recycled_{}, activeSave_(nullptr), writeSlot_(0),
      generation_(generation), growthRefused_(false) {}

ModuleInstance::~ModuleInstance() {
    // Also after a trap or a build that failed part-way: what was allocated is freed, what was not is empty.
    Z_pdfium_free(&module_);
}

ModuleInstance& ModuleInstance::Of(void* module) {
    static_assert(std::is_standard_layout_v<ModuleInstance>);
    return *reinterpret_cast<ModuleInstance*>(static_cast<Z_pdfium_instance_t*>(module));
}

Expected<std::unique_ptr<ModuleInstance>> ModuleInstance::Build(uint32_t generation) {
    // The function types are registered once per process: their ids are baked into every instance's tables.
    static bool typesRegistered = false;
    if (!typesRegistered) {
        Z_pdfium_init_module();
        typesRegistered = true;
    }
    std::unique_ptr<ModuleInstance> instance(new (std::nothrow) ModuleInstance(generation));
    if (instance == nullptr) {
        return CallResult::NoInstance;
    }
    ModuleInstance* const built = instance.get();
    // Building the instance (memory, data, table) is host code and runs on this thread while the module
    // thread starts, which takes most of a millisecond under Wine; the module's own code then runs there.
    const bool ready = StartModuleThread() == CallResult::Ok &&
                       RunTrapGuarded([built] {
                           Z_pdfium_instantiate(&built->module_, &built->env_, &built->wasi_);
                           built->writeSlot_ = AddWriteBlockSlot(built->module_);
                       }) == CallResult::Ok &&
                       RunModuleCall(TimeBoundMs(PdfiumCall::Start, 0), [built] {
                           Z_pdfiumZ___wasm_call_ctors(&built->module_);
                           // Initialised here rather than in FPDF_InitLibrary so that a rebuilt instance is
                           // ready too.
                           Z_pdfiumZ_FPDF_InitLibrary(&built->module_);
                       }) == CallResult::Ok;
    if (!ready) {
        return CallResult::NoInstance;
    }
    return instance;
}

uint8_t* ModuleBytes(Z_pdfium_instance_t* module, uint32_t address, uint64_t length) {
    if (uint64_t{address} + length > module->w2c_memory.size) {
        Trap(WASM_RT_TRAP_OOB);
    }
    return module->w2c_memory.data + address;
}

}  // namespace pdfium_bridge
