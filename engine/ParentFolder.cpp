#include "AppendPdfs.h"

namespace engine {

// Only the backslash separates folders here: a path written with forward slashes has no folder part.
runtime::Bstr ParentFolder(const std::wstring& path) {
    const size_t last = path.rfind(L'\\');
    if (last == std::wstring::npos) return runtime::Bstr();
    return runtime::Bstr(std::wstring_view(path).substr(0, last));
}

}  // namespace engine
