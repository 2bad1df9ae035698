#include "thread/CallBounds.h"

#include "LoweredLimit.h"
#include "wasm/TrapGuard.h"

// Read by every function entry and loop head of the generated code (see split_wasm2c.py); written here, before
// each call and by the thread that waits for a call to stop it.
extern "C" {
volatile uint32_t pdfium_bridge_depth_limit = pdfium_bridge::MaxCallDepth;
}

namespace pdfium_bridge {

DWORD BoundInForce(DWORD boundMs) {
    return static_cast<DWORD>(LoweredLimit(L"PDFIUM_BRIDGE_CALL_BOUND_MS", boundMs));
}

void AllowCallToRun() {
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&pdfium_bridge_depth_limit), static_cast<LONG>(MaxCallDepth));
}

void StopRunningCall() {
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&pdfium_bridge_depth_limit), 0);
}

}  // namespace pdfium_bridge

// Where a function entry or loop head lands when the limit is passed: the depth ran out, or the call was stopped.
extern "C" [[noreturn]] void pdfium_bridge_limit_reached() {
    pdfium_bridge::Trap(WASM_RT_TRAP_EXHAUSTION);
}
