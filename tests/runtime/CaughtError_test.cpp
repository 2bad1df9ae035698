/*
 * Checks that runtime::CaughtError, called in a catch-all handler, turns whatever exception is in
 * flight into a RuntimeError, and that CheckedAdd and CheckedSubtract raise such an error instead
 * of wrapping at the 32-bit limits. Caught runs a throwing lambda and hands back the converted
 * error.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "runtime/CaughtError.h"
#include "runtime/CheckedArithmetic.h"

namespace {

// If raise returns normally, the test is marked failed and an error of number 0 is returned so the
// caller still gets a value.
template <typename Raise>
runtime::RuntimeError Caught(Raise raise) {
    try {
        raise();
    } catch (...) {
        return runtime::CaughtError();
    }
    ADD_FAILURE() << "nothing was raised";
    return runtime::RuntimeError::FromNumber(0);
}

// A length_error from reserve past max_size maps to the same out-of-memory HRESULT as bad_alloc;
// only the first case carries a description, checked after the loop.
TEST(CaughtError, EveryEscapingExceptionBecomesARuntimeError) {
    const struct {
        const char* what;
        runtime::RuntimeError error;
        runtime::RuntimeError::Kind kind;
        int32_t value;
    } cases[] = {
        {"a run-time error stays itself", Caught([] { throw runtime::RuntimeError::FromNumber(91, L"x"); }),
         runtime::RuntimeError::Kind::Number, 91},
        {"memory exhaustion", Caught([] { throw std::bad_alloc(); }), runtime::RuntimeError::Kind::HResult,
         static_cast<int32_t>(0x8007000E)},
        {"a container beyond its limit", Caught([] { std::vector<int>().reserve(SIZE_MAX / 2); }),
         runtime::RuntimeError::Kind::HResult, static_cast<int32_t>(0x8007000E)},
        {"anything else", Caught([] { throw 42; }), runtime::RuntimeError::Kind::HResult, E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.what;
        EXPECT_EQ(c.error.value(), c.value) << c.what;
    }
    EXPECT_EQ(cases[0].error.description(), L"x");
}

TEST(CheckedArithmetic, OverflowRaisesInsteadOfWrapping) {
    EXPECT_EQ(runtime::CheckedAdd(INT32_MAX - 1, 1), INT32_MAX);
    EXPECT_EQ(runtime::CheckedSubtract(INT32_MIN + 1, 1), INT32_MIN);
    // 0 minus INT32_MIN overflows because +2^31 does not fit in an int32_t, while the two calls
    // above stop exactly at the limits.
    for (auto overflow : {+[] { runtime::CheckedAdd(INT32_MAX, 1); }, +[] { runtime::CheckedAdd(INT32_MIN, -1); },
                          +[] { runtime::CheckedSubtract(INT32_MIN, 1); },
                          +[] { runtime::CheckedSubtract(0, INT32_MIN); }}) {
        runtime::RuntimeError error = Caught(overflow);
        EXPECT_EQ(error.kind(), runtime::RuntimeError::Kind::HResult);
        EXPECT_EQ(error.value(), DISP_E_OVERFLOW);
    }
}

}  // namespace
