// The bridge's trap guard with the wasm runtime it serves, without any module: a trap ends the guarded call it
// happens in and no other, and each guarded call has its own landing and emulated-longjmp target.
#include <gtest/gtest.h>

#include <csetjmp>

#include "pdfium/bridge/wasm/TrapGuard.h"

using pdfium_bridge::CallResult;
using pdfium_bridge::InnermostLongjmpTarget;
using pdfium_bridge::RunTrapGuarded;
using pdfium_bridge::Trap;

namespace {

TEST(TrapGuard, ATrapEndsTheGuardedCallAndTheCallDepthStartsAgain) {
    bool ranOn = false;
    EXPECT_EQ(RunTrapGuarded([&] {
                  wasm_rt_call_stack_depth = 7;
                  Trap(WASM_RT_TRAP_OOB);
                  ranOn = true;
              }),
              CallResult::Trapped);
    EXPECT_FALSE(ranOn);
    EXPECT_EQ(wasm_rt_call_stack_depth, 0u);

    EXPECT_EQ(RunTrapGuarded([&] { ranOn = true; }), CallResult::Ok);
    EXPECT_TRUE(ranOn);
}

// Traps of every kind the runtime raises, through the runtime's own entry point, land the same way.
TEST(TrapGuard, EveryTrapOfTheRuntimeLandsInTheGuardedCall) {
    for (const wasm_rt_trap_t code : {WASM_RT_TRAP_OOB, WASM_RT_TRAP_UNREACHABLE, WASM_RT_TRAP_EXHAUSTION,
                                      WASM_RT_TRAP_CALL_INDIRECT}) {
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_EQ(RunTrapGuarded([code] { wasm_rt_trap(code); }), CallResult::Trapped);
    }
}

// A guarded call inside another: the inner one's trap returns to it, and the outer one goes on with its own
// longjmp target until its own trap lands it.
TEST(TrapGuard, AnInnerGuardedCallLeavesTheOuterOneItsOwnLandingAndLongjmpTarget) {
    std::jmp_buf outerTarget;
    CallResult inner = CallResult::Ok;
    bool innerStartedWithoutTarget = false;
    bool outerTargetBack = false;
    const CallResult outer = RunTrapGuarded([&] {
        InnermostLongjmpTarget() = &outerTarget;
        inner = RunTrapGuarded([&] {
            innerStartedWithoutTarget = InnermostLongjmpTarget() == nullptr;
            Trap(WASM_RT_TRAP_UNREACHABLE);
        });
        outerTargetBack = InnermostLongjmpTarget() == &outerTarget;
        Trap(WASM_RT_TRAP_OOB);
    });
    EXPECT_EQ(inner, CallResult::Trapped);
    EXPECT_TRUE(innerStartedWithoutTarget);
    EXPECT_TRUE(outerTargetBack);
    EXPECT_EQ(outer, CallResult::Trapped);
}

}  // namespace
