// The single PDFium module instance behind every exported function.
#pragma once

#include <cstdint>

#include "pdfium.h"

// The import records the generated code hands back to each host function.
struct Z_env_instance_t {
    Z_pdfium_instance_t* module;
};
struct Z_wasi_snapshot_preview1_instance_t {
    Z_pdfium_instance_t* module;
};

namespace pdfium_bridge {

// The live instance, or null when none has been built since the last trap. Caller holds the lock.
Z_pdfium_instance_t* LiveModule();

// Counts instances; a document handle belongs to the instance whose generation it carries.
uint32_t InstanceGeneration();

// Builds and initialises an instance when none is live; false when that trapped.
bool EnsureLiveModule();

// Drops the instance after a trap: its memory and every document in it are gone.
void DiscardModule();

// The table index that PDFium calls as the WriteBlock of the record FPDF_SaveAsCopy gets.
uint32_t WriteBlockTableIndex();

// The address range [address, address + length) of linear memory; traps when it lies outside.
uint8_t* ModuleBytes(Z_pdfium_instance_t* module, uint32_t address, uint64_t length);

}  // namespace pdfium_bridge
