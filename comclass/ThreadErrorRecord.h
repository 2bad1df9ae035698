#pragma once
// How a run-time error reaches a client: the calling thread's error record, the error object that reports it
// through IErrorInfo, and the HRESULT the failed method returns.
#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <string>

#include "runtime/Bstr.h"
#include "runtime/RuntimeError.h"

namespace comclass {

// The last run-time error raised on one thread. Strings are null when the record holds none.
struct ErrorRecord {
    int32_t Number = 0;
    runtime::Bstr Description;
    runtime::Bstr Source;
    runtime::Bstr HelpFile;
    uint32_t HelpContext = 0;
};

// This thread's record; it keeps the last error until the next one is raised here. Made at the first use on
// a thread; std::bad_alloc when it cannot be.
ErrorRecord& ThreadErrorRecord();

// This thread's error object, which reports the record as it is when asked; the pointer is the thread's own
// reference. The object counts its references and outlives the thread while COM or a client holds one.
IErrorInfo* ThreadErrorInfo();

// Fills this thread's record from the error, registers the thread's error object with SetErrorInfo and returns
// the HRESULT the method that the error leaves must return.
HRESULT RaiseToClient(const runtime::RuntimeError& error);

// The text of a run-time error number; empty for a number without one.
std::wstring ErrorNumberText(int32_t number);

// The error number a failure HRESULT stands for; the HRESULT itself when no number does.
int32_t ErrorNumberOfHResult(HRESULT hr);

}  // namespace comclass
