// Hands the blocks that PDFium writes inside FPDF_SaveAsCopy to the caller's own write record, gathered into
// large blocks: PDFium writes 32 KiB at a time, and a caller that makes each write durable pays per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "PdfiumApi.h"

namespace pdfium_bridge {

// The size of the blocks the caller gets; only the last block of a save is shorter.
constexpr size_t GatheredBlockSize = size_t{1} << 20;

// One save into the caller's record. It lives in the frame of the call that saves, on the caller's thread,
// so a save that traps is dropped with that frame: what is gathered is lost and the caller is not called again.
class SaveWriter {
public:
    explicit SaveWriter(FPDF_FILEWRITE* writer);
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // A block PDFium wrote; false when the caller refused it, or one before it.
    bool Write(const uint8_t* data, size_t size);

    // Hands over what is still gathered, unless the caller refused a block. Like PDFium's own last block,
    // which it writes once the save has succeeded, a refusal of this one does not change what FPDF_SaveAsCopy
    // returns: a caller learns of it from its own callback (the merge does).
    void Finish();

    bool Refused() const { return refused_; }

private:
    bool HandOver(const uint8_t* data, size_t size);

    FPDF_FILEWRITE* writer_;
    // Null when it could not be had: the blocks then go to the caller as PDFium writes them.
    std::unique_ptr<uint8_t[]> gathered_;
    size_t used_ = 0;
    bool refused_ = false;
};

// The host function behind the module's WriteBlock slot: called with the module instance as context, it
// writes into the instance's active save.
uint32_t __cdecl WriteBlockFromModule(void* module, uint32_t record, uint32_t data, uint32_t size);

}  // namespace pdfium_bridge
