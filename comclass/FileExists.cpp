#include "FileExists.h"

#include <windows.h>

#include <exception>

namespace comclass {

namespace {

// The long-path form of the path: "\\?\UNC\" for a UNC path, else "\\?\" before the full path; empty when the
// path cannot be made full.
std::wstring SearchPath(const std::wstring& path) {
    if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) return {};
    full.resize(written);
    return L"\\\\?\\" + full;
}

}  // namespace

bool FileExists(const std::wstring& path) noexcept {
    try {
        const std::wstring search = SearchPath(path);
        if (search.empty()) return false;
        WIN32_FIND_DATAW found;
        HANDLE handle = FindFirstFileW(search.c_str(), &found);
        if (handle == INVALID_HANDLE_VALUE) return false;
        FindClose(handle);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace comclass
