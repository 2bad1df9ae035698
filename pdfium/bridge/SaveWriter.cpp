#include "SaveWriter.h"

#include "ModuleInstance.h"
#include "ModuleThread.h"

namespace pdfium_bridge {
namespace {

FPDF_FILEWRITE* Writer = nullptr;

}  // namespace

void SetSaveWriter(FPDF_FILEWRITE* writer) {
    Writer = writer;
}

uint32_t WriteBlockFromModule(void* module, uint32_t /*record*/, uint32_t data, uint32_t size) {
    if (Writer == nullptr || Writer->WriteBlock == nullptr) {
        return 0;
    }
    const uint8_t* block = ModuleBytes(static_cast<Z_pdfium_instance_t*>(module), data, size);
    // The caller gets its own record back, so a record embedded in a larger structure keeps working.
    return CallWriteBlock(Writer, block, size) != 0 ? 1 : 0;
}

}  // namespace pdfium_bridge
