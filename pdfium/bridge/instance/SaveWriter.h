// Hands the blocks that PDFium writes inside FPDF_SaveAsCopy to the caller's own write record, gathered into
// large blocks: PDFium writes 32 KiB at a time, and a caller that makes each write durable pays per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PdfiumApi.h"

namespace pdfium_bridge {

// The size of the blocks the caller gets; only the last block of a save is shorter.
constexpr size_t GatheredBlockSize = size_t{1} << 20;

// Starts a save into the caller's record.
void BeginSave(FPDF_FILEWRITE* writer);

// Ends the save: hands over what is still gathered, unless the caller refused a block, and forgets the record.
// Like PDFium's own last block, which it writes once the save has succeeded, a refusal of this one does not
// change what FPDF_SaveAsCopy returns: a caller learns of it from its own callback (the merge does).
void FinishSave();

// Ends the save after a trap: what is gathered is dropped, the caller is not called again.
void AbandonSave();

// The host function behind the module's WriteBlock slot: called with the module instance as context.
uint32_t WriteBlockFromModule(void* module, uint32_t record, uint32_t data, uint32_t size);

}  // namespace pdfium_bridge
