// What one call into the module may use: a call depth that its thread's stack holds, and a time.
#pragma once

#include <windows.h>

#include <cstdint>

namespace pdfium_bridge {

// The deepest module call chain; the build checks that the module thread's stack holds it.
constexpr uint32_t MaxCallDepth = PDFIUM_MAX_CALL_DEPTH;

// The module thread's stack: reserved address space, committed only as deep as the calls go.
constexpr size_t ModuleThreadStack = PDFIUM_THREAD_STACK;

// The time bound in force for a call its caller sized at boundMs: that, or a lower one that the test suite sets
// through the environment variable PDFIUM_BRIDGE_CALL_BOUND_MS so that it can see a call stopped at once.
DWORD BoundInForce(DWORD boundMs);

// Before a call, on the thread that hands it to the module thread: the full depth may be used.
void AllowCallToRun();

// Stops the running call from another thread: its next function entry or loop head traps.
void StopRunningCall();

}  // namespace pdfium_bridge
