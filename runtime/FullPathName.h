#pragma once
#include <string>

namespace runtime {

// The full path as Windows resolves it (current folder, "..", forward slashes); empty when it cannot.
std::wstring FullPathName(const std::wstring& path);

}  // namespace runtime
