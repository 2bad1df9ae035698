// What one call into the module may use: a call depth that its thread's stack holds, and a time.
#pragma once

#include <windows.h>

#include <cstdint>

namespace pdfium_bridge {

// The deepest module call chain; the build checks that the module thread's stack holds it.
constexpr uint32_t MaxCallDepth = PDFIUM_MAX_CALL_DEPTH;

// The module thread's stack: reserved address space, committed only as deep as the calls go.
constexpr size_t ModuleThreadStack = PDFIUM_THREAD_STACK;

// How long one module call may run before it is stopped like a trap. Real documents stay far below it: the
// slowest call seen on a legitimate input took 2.6 s; the slowest call we could make with large documents (saving
// a 234 MB, 6,560-page merge of 2,160-page manuals and 90 MB of photographs) took 0.6 s in the 64-bit build and
// 3.2 s in the 32-bit one running under emulation. Only a document that makes PDFium loop (a page that leads back
// to itself through /Parent) comes near it.
constexpr DWORD CallTimeBoundMs = 60'000;

// The bound in force for the next call: CallTimeBoundMs, or a lower one that the test suite sets through
// the environment variable PDFIUM_BRIDGE_CALL_BOUND_MS so that it can see a call stopped without waiting
// a minute. A value can only tighten the bound, never loosen it.
DWORD CurrentCallTimeBoundMs();

// Before a call, on the thread that hands it to the module thread: the full depth may be used.
void AllowCallToRun();

// Stops the running call from another thread: its next function entry or loop head traps.
void StopRunningCall();

}  // namespace pdfium_bridge
