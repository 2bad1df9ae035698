#include "LoadFileBytes.h"

#include <algorithm>
#include <utility>

#include "CallLog.h"
#include "DeclaredHandle.h"
#include "ExternalDeclarations.h"
#include "runtime/LastDllError.h"
#include "runtime/RuntimeError.h"

namespace engine {

namespace {

// E_BOUNDS, which not every SDK's headers define.
constexpr int32_t FileTooLarge = static_cast<int32_t>(0x8000000B);

}  // namespace

int32_t LoadFileBytes(const std::wstring& path, InputBuffer& bytes) {
    // Reading is all the merge does with an input, so a file that may only be read (an attribute, a share, a
    // medium) is merged too. Read sharing only: nobody may write the file while PDFium works on its bytes. A
    // file that has gone since the existence test fails here rather than being made anew, empty.
    HANDLE opened = declared::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_WRITE_THROUGH, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const auto code = static_cast<int32_t>(runtime::LastDllError());
        LogMessage(L"Failed to open file " + path + L", error=" + MessageNumber(code) + L", " + SystemErrorText(code));
        return code;
    }
    DeclaredHandle file(opened);

    DWORD high = 0;
    const DWORD size = declared::GetFileSize(file.Get(), &high);
    if (high != 0) {
        LogMessage(L"File too large, can't load " + path);
        return FileTooLarge;
    }
    if (size == 0) {
        LogMessage(L"Zero length file, can't load " + path);
        return ERROR_BAD_LENGTH;
    }
    // The byte array's bounds are signed 32-bit: its upper bound, size - 1, cannot be formed from 2^31 on.
    // Exactly 2^31 overflows the subtraction; larger sizes give a negative bound, which the array refuses.
    if (size == 0x80000000u) throw runtime::RuntimeError::FromHResult(DISP_E_OVERFLOW);
    if (size > 0x80000000u) throw runtime::RuntimeError::FromHResult(E_FAIL);

    uint8_t* const target = bytes.Prepare(size);

    DWORD read = 0;
    if (!declared::ReadFile(file.Get(), target, size, &read, nullptr)) {
        const auto code = static_cast<int32_t>(runtime::LastDllError());
        LogMessage(L"An error occured reading " + path + L", Req=" + MessageNumber(static_cast<int32_t>(size)) +
                   L", read=" + MessageNumber(static_cast<int32_t>(read)) + L", error=" + MessageNumber(code) + L", " +
                   SystemErrorText(code));
        return code;
    }
    // A short read still counts: PDFium gets the whole size, and the bytes after those read are 0, not what an
    // earlier input left in the buffer.
    std::fill(target + read, target + size, uint8_t{0});
    return 0;
}

}  // namespace engine
