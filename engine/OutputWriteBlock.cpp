#include "OutputWriteBlock.h"

#include "ModuleState.h"

namespace engine {

int32_t __cdecl OutputWriteBlock(FpdfFileWrite* /*record*/, const void* data, unsigned long size) noexcept {
    // Only 0 means "no output"; any other value, INVALID_HANDLE_VALUE included, is WriteFile's to refuse.
    if (OutputHandle == nullptr) return 0;
    DWORD written = 0;
    try {
        return declared::WriteFile(OutputHandle, data, static_cast<DWORD>(size), &written, nullptr);
    } catch (...) {
        // No exception may cross PDFium's frames. kernel32 always binds, so this cannot really happen; if it
        // did, the block counts as unwritten and PDFium's save fails, which the merge logs.
        return 0;
    }
}

}  // namespace engine
