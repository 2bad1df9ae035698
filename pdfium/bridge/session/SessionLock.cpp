/*
 * Exclusive process-wide lock that records its owning thread: a nested lock on that thread neither
 * waits nor releases, and only the outermost one unlocks.
 */
#include "session/SessionLock.h"

namespace pdfium_bridge {
namespace {

SRWLOCK Lock = SRWLOCK_INIT;
std::atomic<DWORD> Owner{0};

}  // namespace

SessionLock::SessionLock() : reentered_(Owner.load() == GetCurrentThreadId()) {
    if (!reentered_) {
        AcquireSRWLockExclusive(&Lock);
        Owner.store(GetCurrentThreadId());
    }
}

SessionLock::~SessionLock() {
    if (!reentered_) {
        Owner.store(0);
        ReleaseSRWLockExclusive(&Lock);
    }
}

}  // namespace pdfium_bridge
