#pragma once
#include <cstdint>

#include "ExternalDeclarations.h"

namespace engine {

// PDFium's write callback: writes one block of the saved document to OutputHandle at its current position.
// Non-zero when written, 0 when not.
int32_t __cdecl OutputWriteBlock(FpdfFileWrite* record, const void* data, unsigned long size) noexcept;

}  // namespace engine
