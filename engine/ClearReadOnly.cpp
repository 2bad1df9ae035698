#include "AppendPdfs.h"

#include <windows.h>

#include "ExternalDeclarations.h"

namespace engine {

// Every other attribute bit is written back as read. Neither result is looked at: the delete that follows
// reports whether it helped.
void ClearReadOnly(const std::wstring& path) {
    const DWORD attributes = declared::GetFileAttributesWByAddress(path.c_str());
    declared::SetFileAttributesWByAddress(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

}  // namespace engine
