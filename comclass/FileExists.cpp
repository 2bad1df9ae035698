#include "FileExists.h"

#include <windows.h>

#include <cwctype>
#include <exception>
#include <string_view>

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

// True for "\\?\X:\...\name" whose last component can name only the entry of that name: no wildcard (the
// search's own or the DOS ones), no stream, no trailing separator. For such a path the entry's attributes give
// the search's answer without the search itself, which opens and reads the folder (under Wine about a tenth of
// a millisecond an item).
bool NamesOneLocalEntry(const std::wstring& search) {
    if (search.size() < 8 || search.compare(0, 4, L"\\\\?\\") != 0 || !iswalpha(search[4]) || search[5] != L':' ||
        search[6] != L'\\')
        return false;
    const std::wstring_view name = std::wstring_view(search).substr(search.rfind(L'\\') + 1);
    return !name.empty() && name.find_first_of(L"*?<>\":") == std::wstring_view::npos;
}

}  // namespace

bool FileExists(const std::wstring& path) noexcept {
    try {
        const std::wstring search = SearchPath(path);
        if (search.empty()) return false;
        // Attributes that cannot be read (a missing file, or one whose rights hide it from the caller but not
        // from a listing of its folder) leave the answer to the search.
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        if (NamesOneLocalEntry(search) && GetFileAttributesExW(search.c_str(), GetFileExInfoStandard, &attributes))
            return true;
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
