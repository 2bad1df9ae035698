// Hands the blocks that PDFium writes inside FPDF_SaveAsCopy to the caller's own write record.
#pragma once

#include <cstdint>

#include "PdfiumApi.h"

namespace pdfium_bridge {

// The caller's record for the save in progress; null outside FPDF_SaveAsCopy.
void SetSaveWriter(FPDF_FILEWRITE* writer);

// The host function behind the module's WriteBlock slot: called with the module instance as context.
uint32_t WriteBlockFromModule(void* module, uint32_t record, uint32_t data, uint32_t size);

}  // namespace pdfium_bridge
