#include "wasm/TrapGuard.h"

#include <csetjmp>
#include <cstdlib>

namespace pdfium_bridge {
namespace {

// One guarded call at a time: the instance lock serialises callers and re-entry is refused.
std::jmp_buf* Landing = nullptr;
std::jmp_buf* LongjmpTarget = nullptr;

}  // namespace

bool RunTrapGuardedRaw(void (*body)(void*), void* context) {
    std::jmp_buf landing;
    std::jmp_buf* const outer = Landing;
    Landing = &landing;
    LongjmpTarget = nullptr;
    wasm_rt_call_stack_depth = 0;
    if (setjmp(landing) == 0) {
        body(context);
        Landing = outer;
        return true;
    }
    // A trap skipped every invoke_* frame between here and the fault.
    Landing = outer;
    LongjmpTarget = nullptr;
    wasm_rt_call_stack_depth = 0;
    return false;
}

std::jmp_buf*& InnermostLongjmpTarget() {
    return LongjmpTarget;
}

void Trap(wasm_rt_trap_t code) {
    if (Landing == nullptr) {
        // Module code only ever runs inside a guarded call; reaching this is a bridge defect.
        std::abort();
    }
    std::longjmp(*Landing, static_cast<int>(code));
}

}  // namespace pdfium_bridge
