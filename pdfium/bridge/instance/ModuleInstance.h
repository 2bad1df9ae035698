// One PDFium module instance and everything that lives and dies with it: the module (its memory, whose
// address ranges go with it, and its function table), the import records, the heap's recycled blocks, the
// table slot of the save writer and the save it serves, and the generation that document handles carry.
// Built whole by Build and freed whole by its destructor; the bridge keeps nothing of an instance elsewhere.
#pragma once

#include <cstdint>
#include <memory>

#include "CallResult.h"
#include "instance/RecycledBlocks.h"
#include "pdfium.h"

// The import records the generated code hands back to each host function.
struct Z_env_instance_t {
    Z_pdfium_instance_t* module;
};
struct Z_wasi_snapshot_preview1_instance_t {
    Z_pdfium_instance_t* module;
};

namespace pdfium_bridge {

class SaveWriter;

class ModuleInstance {
public:
    // Builds and initialises an instance that document handles know by generation (never 0). NoInstance when
    // that trapped, ran short of memory or the module thread could not start.
    static Expected<std::unique_ptr<ModuleInstance>> Build(uint32_t generation);

    ~ModuleInstance();
    ModuleInstance(const ModuleInstance&) = delete;
    ModuleInstance& operator=(const ModuleInstance&) = delete;

    // The instance whose module the generated code passed to a host hook (malloc, free, the write slot).
    static ModuleInstance& Of(void* module);

    Z_pdfium_instance_t* Module() { return &module_; }
    uint32_t Generation() const { return generation_; }
    uint64_t MemorySize() const { return module_.w2c_memory.size; }
    RecycledBlocks& Recycled() { return recycled_; }

    // Set when the module asked for more memory and could not have it: PDFium's allocation then failed, and
    // whatever the call in progress returns, it did not have what it needed.
    bool GrowthRefused() const { return growthRefused_; }
    void RefuseGrowth() { growthRefused_ = true; }

    // The table index that PDFium calls as the WriteBlock of the record FPDF_SaveAsCopy gets.
    uint32_t WriteBlockSlot() const { return writeSlot_; }

    // The save that slot writes into while FPDF_SaveAsCopy runs; null outside one.
    SaveWriter* ActiveSave() const { return activeSave_; }
    void SetActiveSave(SaveWriter* save) { activeSave_ = save; }

private:
    explicit ModuleInstance(uint32_t generation);

    // All members have one access and no base class, so the class has a standard layout and module_, its
    // first member, has the instance's own address: Of() finds the instance from the module pointer.
    Z_pdfium_instance_t module_;
    Z_env_instance_t env_;
    Z_wasi_snapshot_preview1_instance_t wasi_;
    RecycledBlocks recycled_;
    SaveWriter* activeSave_;
    uint32_t writeSlot_;
    uint32_t generation_;
    bool growthRefused_;
};

// The address range [address, address + length) of linear memory; traps when it lies outside.
uint8_t* ModuleBytes(Z_pdfium_instance_t* module, uint32_t address, uint64_t length);

}  // namespace pdfium_bridge
