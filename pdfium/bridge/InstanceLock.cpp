/*
 * Serialises callers with one process-wide exclusive lock; a thread that already owns it passes
 * through without locking again, and only the outermost holder releases it.
 */
#include "InstanceLock.h"

namespace pdfium_bridge {
namespace {

SRWLOCK Lock = SRWLOCK_INIT;
std::atomic<DWORD> Owner{0};

}  // namespace

InstanceLock::InstanceLock() : reentered_(Owner.load() == GetCurrentThreadId()) {
    if (!reentered_) {
        AcquireSRWLockExclusive(&Lock);
        Owner.store(GetCurrentThreadId());
    }
}

InstanceLock::~InstanceLock() {
    if (!reentered_) {
        Owner.store(0);
        ReleaseSRWLockExclusive(&Lock);
    }
}

}  // namespace pdfium_bridge
