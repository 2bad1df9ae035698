#pragma once
// The one place where run-time errors are caught: every COM method whose body can raise runs it through here.
#include <windows.h>

#include "ThreadErrorRecord.h"
#include "runtime/CaughtError.h"

namespace comclass {

// Runs the body, which returns the method's HRESULT; a run-time error that escapes it (a RuntimeError, memory
// exhaustion, an overflow) becomes the thread's error information and the matching failure HRESULT.
template <typename Body>
HRESULT AtComBoundary(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        try {
            return RaiseToClient(runtime::CaughtError());
        } catch (...) {
            // Not even the record could be filled: report the shortage without error information.
            return E_OUTOFMEMORY;
        }
    }
}

}  // namespace comclass
