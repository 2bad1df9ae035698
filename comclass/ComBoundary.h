#pragma once
// The one place where run-time errors are caught: every COM method whose body can raise runs it through here.
#include <windows.h>

#include "ThreadErrorRecord.h"
#include "runtime/CaughtError.h"
#include "runtime/RuntimeError.h"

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

// For a method's pointer parameter: a null pointer fails the call with E_POINTER and error information of its
// own, like any error raised in the method.
inline void RequirePointer(const void* pointer) {
    if (!pointer) throw runtime::RuntimeError::FromHResult(E_POINTER);
}

// A call refused before it does anything reports no error information: the thread's earlier error, still
// registered with COM, must not pass for this call's.
inline HRESULT RefusedWithoutErrorInfo(HRESULT hr) noexcept {
    SetErrorInfo(0, nullptr);
    return hr;
}

}  // namespace comclass
