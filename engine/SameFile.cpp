#include "SameFile.h"

#include <windows.h>

#include <optional>
#include <string>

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
    // Some network volumes give every file the index 0; that identifies nothing.
    if (information.nFileIndexHigh == 0 && information.nFileIndexLow == 0) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// The full path as Windows resolves it (current folder, "..", forward slashes); empty when it cannot.
std::wstring FullPathOf(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) return {};
    full.resize(written);
    return full;
}

// Without an identity for both, the paths' text decides, compared as Windows compares file names.
bool SamePathText(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

const InputFile* InputAtPath(const std::wstring& path, const InputTable& inputs) {
    const std::optional<FileIdentity> target = IdentityOf(path);
    const std::wstring targetPath = FullPathOf(path);
    for (const InputFile& input : inputs) {
        const std::optional<FileIdentity> identity = IdentityOf(input.FullPath);
        const bool same = target && identity ? *target == *identity : SamePathText(targetPath, FullPathOf(input.FullPath));
        if (same) return &input;
    }
    return nullptr;
}

}  // namespace engine
