#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ModuleState.h"

namespace engine {

// A table of fewer than two entries, which the merge and the append both refuse.
constexpr int32_t SingleEntry = static_cast<int32_t>(E_INVALIDARG);

// Merges the pages of every readable input, in table order, into a new document written to outputPath.
// 0 when saved, else a Win32 code, a PDFium code or an HRESULT, each after its log line.
// mergedPages, when given, receives the number of pages taken from each entry (0 for an entry that was skipped),
// so that a caller can tell whether a particular input made it into the output.
int32_t MergePdfFiles(const std::wstring& outputPath, const InputTable& inputs, bool appendMode,
                      std::vector<int32_t>* mergedPages = nullptr);

}  // namespace engine
