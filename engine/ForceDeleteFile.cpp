#include "AppendPdfs.h"

#include "ExternalDeclarations.h"
#include "runtime/LastDllError.h"

namespace engine {

// A read-only file refuses the delete; clearing the attribute and trying once more covers that case.
int32_t ForceDeleteFile(const std::wstring& path) {
    if (declared::DeleteFileW(path.c_str())) return 0;
    ClearReadOnly(path);
    if (declared::DeleteFileW(path.c_str())) return 0;
    return static_cast<int32_t>(runtime::LastDllError());
}

}  // namespace engine
