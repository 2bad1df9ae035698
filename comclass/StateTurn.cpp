#include "StateTurn.h"

#include <windows.h>

#include <atomic>

#include "runtime/RuntimeError.h"

namespace comclass {

namespace {

// A slim lock needs no set-up and no clean-up: it is ready before any call can arrive.
SRWLOCK turn = SRWLOCK_INIT;
// The thread whose merge holds the turn; 0 (never a thread's identifier) when none does. Only that thread ever
// finds its own identifier here.
std::atomic<DWORD> mergingThread{0};

// E_ILLEGAL_METHOD_CALL, which not every SDK's headers define.
constexpr HRESULT IllegalMethodCall = static_cast<HRESULT>(0x8000000E);

}  // namespace

StateTurn::StateTurn(For purpose) : purpose_(purpose) {
    const DWORD self = GetCurrentThreadId();
    if (mergingThread.load(std::memory_order_relaxed) == self) {
        if (purpose_ == For::Merge)
            throw runtime::RuntimeError::FromHResult(
                IllegalMethodCall, L"A merge is already running on this thread; MergePDFs cannot be called again "
                                   L"until it has ended.");
        return;
    }
    if (purpose_ == For::Merge) {
        AcquireSRWLockExclusive(&turn);
        mergingThread.store(self, std::memory_order_relaxed);
    } else {
        AcquireSRWLockShared(&turn);
    }
    held_ = true;
}

StateTurn::~StateTurn() {
    if (!held_) return;
    if (purpose_ == For::Merge) {
        mergingThread.store(0, std::memory_order_relaxed);
        ReleaseSRWLockExclusive(&turn);
    } else {
        ReleaseSRWLockShared(&turn);
    }
}

}  // namespace comclass
