/*
 * Computes each sum or difference exactly in 64 bits, where two int32 values cannot overflow, and
 * then narrows it. Anything outside int32's range raises DISP_E_OVERFLOW; for example, INT32_MAX +
 * 1 = 2147483648 raises.
 */
#include "CheckedArithmetic.h"

#include <limits>

#include "RuntimeError.h"

namespace runtime {

namespace {
int32_t Narrowed(int64_t exact) {
    if (exact < std::numeric_limits<int32_t>::min() || exact > std::numeric_limits<int32_t>::max())
        throw RuntimeError::FromHResult(DISP_E_OVERFLOW);
    return static_cast<int32_t>(exact);
}
}  // namespace

int32_t CheckedAdd(int32_t a, int32_t b) { return Narrowed(int64_t{a} + b); }
int32_t CheckedSubtract(int32_t a, int32_t b) { return Narrowed(int64_t{a} - b); }

}  // namespace runtime
