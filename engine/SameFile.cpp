#include "SameFile.h"

#include <windows.h>

#include <optional>

#include "DeclaredHandle.h"
#include "ExternalDeclarations.h"

namespace engine {

namespace {

struct FileIdentity {
    DWORD volume, indexHigh, indexLow;
    bool operator==(const FileIdentity&) const = default;
};

// Looks at the file without reading it and without getting in anyone's way; a folder may be looked at too.
std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
    HANDLE opened = declared::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
    DeclaredHandle file(opened);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!declared::GetFileInformationByHandle(file.Get(), &information)) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

}  // namespace

const InputFile* InputAtPath(const std::wstring& path, const InputTable& inputs) {
    const std::optional<FileIdentity> target = IdentityOf(path);
    if (!target) return nullptr;
    for (const InputFile& input : inputs)
        if (IdentityOf(input.FullPath) == target) return &input;
    return nullptr;
}

}  // namespace engine
