// The append's small helpers: the parts of a path, the text a Windows call wrote, and a delete that gets past
// the read-only attribute.
#include <windows.h>

#include "AppendPdfs.h"
#include "ExternalDeclarations.h"
#include "runtime/LastDllError.h"

namespace engine {

// Only the backslash separates folders here: a path written with forward slashes has no folder part.
runtime::Bstr ParentFolder(const std::wstring& path) {
    const size_t last = path.rfind(L'\\');
    if (last == std::wstring::npos) return runtime::Bstr();
    return runtime::Bstr(std::wstring_view(path).substr(0, last));
}

// The text a Windows call wrote into a fixed buffer: everything before the first NUL.
std::wstring TrimAtNull(const std::wstring& text) {
    return text.substr(0, static_cast<size_t>(declared::lstrlenW(text.c_str())));
}

// A read-only file refuses the delete; clearing the attribute and trying once more covers that case.
int32_t ForceDeleteFile(const std::wstring& path) {
    if (declared::DeleteFileW(path.c_str())) return 0;
    ClearReadOnly(path);
    if (declared::DeleteFileW(path.c_str())) return 0;
    return static_cast<int32_t>(runtime::LastDllError());
}

// Every other attribute bit is written back as read. Neither result is looked at: the delete that follows
// reports whether it helped.
void ClearReadOnly(const std::wstring& path) {
    const DWORD attributes = declared::GetFileAttributesWByAddress(path.c_str());
    declared::SetFileAttributesWByAddress(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

}  // namespace engine
