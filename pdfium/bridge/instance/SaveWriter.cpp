#include "instance/SaveWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "instance/ModuleInstance.h"
#include "thread/ModuleThread.h"

namespace pdfium_bridge {

SaveWriter::SaveWriter(FPDF_FILEWRITE* writer)
    : writer_(writer), gathered_(new (std::nothrow) uint8_t[GatheredBlockSize]) {}

bool SaveWriter::HandOver(const uint8_t* data, size_t size) {
    // The caller gets its own record back, so a record embedded in a larger structure keeps working.
    // Called on the module's thread; the caller's callback runs on the caller's own thread.
    int written = 0;
    auto write = [&] { written = writer_->WriteBlock(writer_, data, static_cast<unsigned long>(size)); };
    RunOnCallingThread(ThreadTask::Of(write));
    if (written != 0) {
        return true;
    }
    refused_ = true;
    return false;
}

bool SaveWriter::Write(const uint8_t* data, size_t size) {
    if (!gathered_) {
        return HandOver(data, size);
    }
    size_t left = size;
    while (left > 0) {
        const size_t taken = std::min(left, GatheredBlockSize - used_);
        std::memcpy(gathered_.get() + used_, data, taken);
        used_ += taken;
        data += taken;
        left -= taken;
        if (used_ == GatheredBlockSize) {
            if (!HandOver(gathered_.get(), GatheredBlockSize)) {
                return false;
            }
            used_ = 0;
        }
    }
    return true;
}

void SaveWriter::Finish() {
    if (!refused_ && used_ > 0) {
        HandOver(gathered_.get(), used_);
    }
    used_ = 0;
}

uint32_t __cdecl WriteBlockFromModule(void* module, uint32_t /*record*/, uint32_t data, uint32_t size) {
    SaveWriter* const save = ModuleInstance::Of(module).ActiveSave();
    if (save == nullptr || save->Refused()) {
        return 0;
    }
    return save->Write(ModuleBytes(static_cast<Z_pdfium_instance_t*>(module), data, size), size) ? 1 : 0;
}

}  // namespace pdfium_bridge
