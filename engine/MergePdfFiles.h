#pragma once
#include <cstdint>
#include <string>

#include "ModuleState.h"

namespace engine {

// Merges the pages of every readable input, in table order, into a new document written to outputPath.
// 0 when saved, else a Win32 code, a PDFium code or an HRESULT, each after its log line.
int32_t MergePdfFiles(const std::wstring& outputPath, const InputTable& inputs, bool appendMode);

}  // namespace engine
