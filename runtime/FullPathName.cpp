#include "FullPathName.h"

#include <windows.h>

namespace runtime {

std::wstring FullPathName(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // The folder may change between the two calls; a result that no longer fits is no answer.
    if (written == 0 || written >= needed) return {};
    full.resize(written);
    return full;
}

}  // namespace runtime
