#pragma once
// The reference count of our COM objects: changed only by interlocked operations, so references may be added
// and released from any thread, and the object deleted when the last one goes.
#include <windows.h>

namespace runtime {

class ReferenceCount {
public:
    ULONG Add() noexcept { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
    // Deletes the owner when the count reaches 0; the count left is the result.
    template <typename Owner>
    ULONG Release(Owner* owner) noexcept {
        const LONG left = InterlockedDecrement(&count_);
        if (left == 0) delete owner;
        return static_cast<ULONG>(left);
    }

private:
    LONG count_ = 1;  // the creator's reference
};

}  // namespace runtime
