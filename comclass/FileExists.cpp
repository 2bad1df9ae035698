#include "FileExists.h"

#include <windows.h>

#include <exception>

#include "runtime/FullPathName.h"

namespace comclass {

namespace {

// The long-path form of the path: "\\?\UNC\" for a UNC path, else "\\?\" before the full path; empty when the
// path cannot be made full.
std::wstring SearchPath(const std::wstring& path) {
    if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    const std::wstring full = runtime::FullPathName(path);
    return full.empty() ? full : L"\\\\?\\" + full;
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
