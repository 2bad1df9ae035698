#include "wasm/TrapGuard.h"

#include <csetjmp>
#include <cstdlib>

namespace pdfium_bridge {
namespace {

// What one guarded call needs to be left by a trap or an emulated longjmp. It lives in RunTrapGuardedRaw's
// frame; the generated code's traps and longjmps take no context, so they find it through Innermost. One
// guarded call runs at a time (the session lock serialises callers and re-entry is refused); an inner one
// would hide the outer until it returns.
struct GuardedCall {
    std::jmp_buf landing;
    std::jmp_buf* longjmpTarget = nullptr;
    GuardedCall* outer = nullptr;
};

GuardedCall* Innermost = nullptr;

}  // namespace

CallResult RunTrapGuardedRaw(void(__cdecl* body)(void*), void* context) {
    GuardedCall call;
    call.outer = Innermost;
    Innermost = &call;
    wasm_rt_call_stack_depth = 0;
    if (setjmp(call.landing) == 0) {
        body(context);
        Innermost = call.outer;
        return CallResult::Ok;
    }
    // A trap skipped every invoke_* frame between here and the fault.
    Innermost = call.outer;
    wasm_rt_call_stack_depth = 0;
    return CallResult::Trapped;
}

std::jmp_buf*& InnermostLongjmpTarget() {
    return Innermost->longjmpTarget;
}

void Trap(wasm_rt_trap_t code) {
    if (Innermost == nullptr) {
        // Module code only ever runs inside a guarded call; reaching this is a bridge defect.
        std::abort();
    }
    std::longjmp(Innermost->landing, static_cast<int>(code));
}

}  // namespace pdfium_bridge
