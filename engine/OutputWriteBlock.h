#pragma once
// PDFium's write callback for the save: writes each block to OutputHandle.
#include <cstdint>

#include "ExternalDeclarations.h"

namespace engine {

// Non-zero when the block was written, 0 when it was not (OutputHandle 0, or WriteFile failed).
int32_t __cdecl OutputWriteBlock(FpdfFileWrite* record, const void* data, unsigned long size);

// PDFium can report a save as successful although one of its blocks was not written (a small document goes out
// in one final block whose result it does not check). So the callback remembers the first failed write: the
// merge clears the record before the save and treats a save with a recorded failure as failed.
// ClearOutputWriteFailure sets the record to 0; OutputWriteFailure gives the last-DLL-error value of the first
// WriteFile that failed since then (ERROR_WRITE_FAULT should that value be 0), ERROR_INVALID_HANDLE when a block
// was refused because OutputHandle was 0, or 0 when every block was written.
void ClearOutputWriteFailure() noexcept;
uint32_t OutputWriteFailure() noexcept;

}  // namespace engine
