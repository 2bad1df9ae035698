// Limits of the bridge that the test suite may lower through the environment, so that it can see a call
// stopped or memory run out without waiting minutes or filling the machine. A setting can only tighten a
// limit, never loosen it: an unset, malformed, zero or larger value leaves the limit as built.
#pragma once

#include <cstdint>

namespace pdfium_bridge {

// The limit, or the lower whole number the environment variable gives.
uint64_t LoweredLimit(const wchar_t* variable, uint64_t limit);

}  // namespace pdfium_bridge
