#include "OutputWriteBlock.h"

#include "ModuleState.h"

#include "runtime/LastDllError.h"

namespace engine {

namespace {
uint32_t firstWriteFailure = 0;

int32_t Failed(uint32_t code) noexcept {
    if (firstWriteFailure == 0) firstWriteFailure = code != 0 ? code : ERROR_WRITE_FAULT;
    return 0;
}
}  // namespace

int32_t __cdecl OutputWriteBlock(FpdfFileWrite* /*record*/, const void* data, unsigned long size) noexcept {
    // Only 0 means "no output"; any other value, INVALID_HANDLE_VALUE included, is WriteFile's to refuse.
    if (OutputHandle == nullptr) return Failed(ERROR_INVALID_HANDLE);
    DWORD written = 0;
    try {
        const BOOL result = declared::WriteFile(OutputHandle, data, static_cast<DWORD>(size), &written, nullptr);
        if (!result) return Failed(runtime::LastDllError());
        // WriteFile may store part of a block and still succeed (a volume or a file-size limit reached midway);
        // its count is then the only sign, and Windows gives no code for it.
        if (written < size) return Failed(ERROR_DISK_FULL);
        return result;
    } catch (...) {
        // No exception may cross PDFium's frames. kernel32 always binds, so this cannot really happen; if it
        // did, the block counts as unwritten and PDFium's save fails, which the merge logs.
        return Failed(ERROR_WRITE_FAULT);
    }
}

void ResetOutputWriteFailure() noexcept { firstWriteFailure = 0; }
uint32_t OutputWriteFailure() noexcept { return firstWriteFailure; }

}  // namespace engine
