// One lock around the session and its instance: PDFium is not thread-safe.
#pragma once

#include <windows.h>

#include <atomic>

namespace pdfium_bridge {

// Holds the session for the calling thread. A call made from inside a call on the same thread
// (a write callback calling back into the library) does not wait for itself: it is refused instead.
class SessionLock {
public:
    SessionLock();
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    bool Reentered() const { return reentered_; }

private:
    bool reentered_;
};

}  // namespace pdfium_bridge
