#pragma once
#include <cstdint>
#include <string>

#include "ModuleState.h"
#include "runtime/Bstr.h"

namespace engine {

// Appends the other inputs' pages to the first input, replacing it through a hidden temporary file.
int32_t AppendPdfs(const InputTable& inputs);

runtime::Bstr ParentFolder(const std::wstring& path);  // null when the path holds no backslash
std::wstring TrimAtNull(const std::wstring& text);
int32_t ForceDeleteFile(const std::wstring& path);
void ClearReadOnly(const std::wstring& path);

}  // namespace engine
