#include "AppendPdfs.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "CallLog.h"
#include "ExternalDeclarations.h"
#include "MergePdfFiles.h"
#include "runtime/LastDllError.h"
#include "runtime/Owners.h"

namespace engine {

namespace {

// The merge succeeded without the first file's own pages; replacing the file would lose them.
constexpr int32_t FirstFileNotMerged = static_cast<int32_t>(E_FAIL);
constexpr wchar_t TempPrefix[] = L"$VQ";
// GetTempFileNameW adds a backslash, the prefix, four hex digits and ".tmp" to the folder, and the whole name
// must fit a buffer of MAX_PATH characters with its NUL.
constexpr size_t LongestTempFolder = MAX_PATH - 14;

// Where the temporary file goes: the first file's folder, so that the final move stays on one volume and is a
// rename. GetTempFileNameW needs a folder in every case, so a path without a backslash still gets one: the
// part before its last forward slash, the drive's current folder for "X:name", or the current folder for a bare
// name.
runtime::Bstr TempFolderFor(const std::wstring& path) {
    runtime::Bstr folder = ParentFolder(path);
    if (!folder.IsNull()) return folder;
    const size_t slash = path.rfind(L'/');
    if (slash == 0) return runtime::Bstr(L"/");
    if (slash != std::wstring::npos) return runtime::Bstr(std::wstring_view(path).substr(0, slash));
    if (path.size() >= 2 && path[1] == L':') return runtime::Bstr(std::wstring(path, 0, 2) + L".");
    return runtime::Bstr(L".");
}

}  // namespace

int32_t AppendPdfs(const InputTable& inputs) {
    if (inputs.size() < 2) {
        LogMessage(L"Error: At least one file must be selected to append.");
        return SingleEntry;
    }
    const InputFile& first = inputs[0];

    runtime::Bstr folder = TempFolderFor(first.FullPath);
    if (folder.View().size() > LongestTempFolder) {
        LogMessage(L"Unable to append to " + first.FileName +
                   L": the path of its folder is too long for a temporary file.");
        return ERROR_FILENAME_EXCED_RANGE;
    }
    std::wstring nameBuffer(MAX_PATH, L'\0');
    // Creates the file empty and so reserves its name; a failure shows as an empty name, which the merge
    // then cannot create, logs and returns.
    const UINT made = declared::GetTempFileNameW(folder.IsNull() ? nullptr : folder.Get(), TempPrefix, 0,
                                                 nameBuffer.data());
    const std::wstring tempName = TrimAtNull(nameBuffer);
    // The temporary file goes on every way out but the one where it becomes the first file; only a name that
    // Windows made is ours to remove.
    runtime::ScopeExit removeTemporary([&] {
        if (made) ForceDeleteFile(tempName);
    });
    LogMessage(L"AppendPdfs::TempName=" + tempName);

    std::vector<int32_t> mergedPages;
    int32_t code = MergePdfFiles(tempName, inputs, true, &mergedPages);
    if (code != 0) return code;  // the first file untouched

    if (mergedPages[0] == 0) {
        LogMessage(L"Unable to append to " + first.FileName +
                   L": its own pages could not be merged, so it was left unchanged.");
        return FirstFileNotMerged;
    }

    // The merged document is complete and closed. It takes the first file's place in one step, so that the
    // first file is either replaced or left as it was; a read-only attribute would refuse the replacement.
    ClearReadOnly(first.FullPath);
    const DWORD attributes = declared::GetFileAttributesW(tempName.c_str());
    declared::SetFileAttributesW(tempName.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    if (!declared::MoveFileExW(tempName.c_str(), first.FullPath.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = static_cast<int32_t>(runtime::LastDllError());
        LogMessage(L"Unable to modify " + first.FileName + L", Error " + MessageNumber(code) + L": " +
                   SystemErrorText(code));
        return code;
    }
    removeTemporary.Dismiss();
    LogMessage(L"Successfully appended PDF.");
    declared::SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW, first.FullPath.c_str(), nullptr);
    return 0;
}

}  // namespace engine
