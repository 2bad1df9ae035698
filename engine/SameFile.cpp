#include "SameFile.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "DeclaredHandle.h"
#include "ExternalDeclarations.h"
#include "runtime/FullPathName.h"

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

// The size of a file, or of nothing for a path where no file is found.
std::optional<uint64_t> SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// Without an identity for both, the paths' text decides, compared as Windows compares file names.
bool SamePathText(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

const InputFile* InputAtPath(const std::wstring& path, const InputTable& inputs) {
    // Opening a file to learn its identity is costly (under Wine a server round trip), so only inputs that could
    // be the output, having its size, are opened; reading a size opens nothing. An output whose size cannot be
    // read (most often: it does not exist yet) is compared by its path alone.
    const std::optional<uint64_t> targetSize = SizeOf(path);
    const std::optional<FileIdentity> target = targetSize ? IdentityOf(path) : std::nullopt;
    const std::wstring targetPath = runtime::FullPathName(path);
    for (const InputFile& input : inputs) {
        const std::optional<uint64_t> size = SizeOf(input.FullPath);
        if (targetSize && size && *size != *targetSize) continue;
        const std::optional<FileIdentity> identity = target ? IdentityOf(input.FullPath) : std::nullopt;
        const bool same = target && identity ? *target == *identity
                                              : SamePathText(targetPath, runtime::FullPathName(input.FullPath));
        if (same) return &input;
    }
    return nullptr;
}

}  // namespace engine
