// What the session keeps once no document is open, and when it gives it back.
#include "session/CopyRegions.h"
#include "session/Session.h"

namespace pdfium_bridge {
namespace {

// The module's heap never shrinks. Once a large merge is over and its documents are closed, the instance is
// dropped so that a long-lived (and possibly 32-bit) client gets the address space back; the next call builds
// a fresh one. Not at once, though: a client that merges in a loop would build it and fault its memory in
// again on every merge.
constexpr uint64_t IdleHeapLimit = 64u << 20;

}  // namespace

bool Session::AddressSpaceKeepsIdleMemory() const {
    // A 64-bit client has room to spare for what is kept.
    if constexpr (sizeof(void*) >= 8) {
        return true;
    } else {
        const uint64_t kept =
            (instance_ != nullptr && instance_->MemorySize() > IdleHeapLimit ? instance_->MemorySize() : 0) +
            CopyRegionBytes();
        if (kept == 0) {
            return true;
        }
        // A 32-bit client keeps it while as much address space again stays free for its own use.
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        return GlobalMemoryStatusEx(&status) && status.ullAvailVirtual >= kept;
    }
}

void Session::ReleaseIdleMemory() {
    if (instance_ != nullptr && instance_->MemorySize() > IdleHeapLimit && !AnyLiveDocument()) {
        instance_.reset();
    }
    ReleaseUnusedCopyRegions();
}

}  // namespace pdfium_bridge
