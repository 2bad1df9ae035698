#pragma once
// Turns whatever a method let escape into the one run-time error type, for the COM boundary. Call it only
// inside a catch block.
#include "RuntimeError.h"

namespace runtime {

// A RuntimeError as it is; memory exhaustion as E_OUTOFMEMORY (0x8007000E), the HRESULT a failed
// allocation of the platform's run time raises; anything else as E_UNEXPECTED.
RuntimeError CaughtError();

}  // namespace runtime
