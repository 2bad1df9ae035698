#pragma once
#include <cstdint>

#include "ExternalDeclarations.h"

namespace engine {

// PDFium's write callback: writes one block of the saved document to OutputHandle at its current position.
// Non-zero when written, 0 when not.
int32_t __cdecl OutputWriteBlock(FpdfFileWrite* record, const void* data, unsigned long size) noexcept;

// PDFium may report a save as done although a block was not written (a small document goes out in one final
// block whose result it ignores). The callback therefore keeps the first failed write's Win32 code (never 0)
// until the next reset, so that the merge can treat such a save as failed.
void ResetOutputWriteFailure() noexcept;
uint32_t OutputWriteFailure() noexcept;

}  // namespace engine
