#include "instance/SaveWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "instance/ModuleInstance.h"
#include "thread/ModuleThread.h"

namespace pdfium_bridge {
namespace {

struct Save {
    FPDF_FILEWRITE* writer = nullptr;
    // Null when it could not be had: the blocks then go to the caller as PDFium writes them.
    std::unique_ptr<uint8_t[]> gathered;
    size_t used = 0;
    bool refused = false;
};

Save Current;

bool HandOver(const uint8_t* data, size_t size) {
    // The caller gets its own record back, so a record embedded in a larger structure keeps working.
    // Called on the module's thread; the caller's callback runs on the caller's own thread.
    if (CallWriteBlock(Current.writer, data, static_cast<unsigned long>(size)) != 0) {
        return true;
    }
    Current.refused = true;
    return false;
}

}  // namespace

void BeginSave(FPDF_FILEWRITE* writer) {
    Current = Save{};
    Current.writer = writer;
    Current.gathered.reset(new (std::nothrow) uint8_t[GatheredBlockSize]);
}

void FinishSave() {
    if (Current.writer != nullptr && !Current.refused && Current.used > 0) {
        HandOver(Current.gathered.get(), Current.used);
    }
    Current = Save{};
}

void AbandonSave() {
    Current = Save{};
}

uint32_t WriteBlockFromModule(void* module, uint32_t /*record*/, uint32_t data, uint32_t size) {
    if (Current.writer == nullptr || Current.writer->WriteBlock == nullptr || Current.refused) {
        return 0;
    }
    const uint8_t* block = ModuleBytes(static_cast<Z_pdfium_instance_t*>(module), data, size);
    if (!Current.gathered) {
        return HandOver(block, size) ? 1 : 0;
    }
    size_t left = size;
    while (left > 0) {
        const size_t taken = std::min(left, GatheredBlockSize - Current.used);
        std::memcpy(Current.gathered.get() + Current.used, block, taken);
        Current.used += taken;
        block += taken;
        left -= taken;
        if (Current.used == GatheredBlockSize) {
            if (!HandOver(Current.gathered.get(), GatheredBlockSize)) {
                return 0;
            }
            Current.used = 0;
        }
    }
    return 1;
}

}  // namespace pdfium_bridge
