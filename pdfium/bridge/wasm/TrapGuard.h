// Runs module code so that a trap (a failed bounds check, unreachable, an exhausted call depth, an abort)
// ends the bridge call instead of the process.
#pragma once

#include <csetjmp>
#include <type_traits>

#include "CallResult.h"
#include "wasm-rt.h"

namespace pdfium_bridge {

// Runs body(context); Ok when it returned, Trapped when the module trapped inside it. The trap returns here
// with longjmp, so the frames it skips must own nothing: no object with a destructor may be alive across a
// call into the module inside body.
CallResult RunTrapGuardedRaw(void(__cdecl* body)(void*), void* context);

template <typename Body>
CallResult RunTrapGuarded(Body&& body) {
    using Callable = std::remove_reference_t<Body>;
    return RunTrapGuardedRaw([](void* context) { (*static_cast<Callable*>(context))(); }, &body);
}

// Where the module's emulated longjmp lands in the innermost guarded call: its innermost invoke_* call, null
// outside any.
std::jmp_buf*& InnermostLongjmpTarget();

// The trap of the innermost guarded call; the module's call-depth count starts again at 0.
[[noreturn]] void Trap(wasm_rt_trap_t code);

}  // namespace pdfium_bridge
