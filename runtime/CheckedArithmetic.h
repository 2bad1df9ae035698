#pragma once
// Signed 32-bit arithmetic that raises an overflow error instead of wrapping, as the component's counts do.
#include <cstdint>

namespace runtime {

int32_t CheckedAdd(int32_t a, int32_t b);
int32_t CheckedSubtract(int32_t a, int32_t b);

}  // namespace runtime
