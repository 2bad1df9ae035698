/*
 * Keeps one value per thread, so each thread reads back only what it stored.
 */
#include "LastDllError.h"

namespace runtime {

namespace {
thread_local uint32_t lastDllError = 0;
}

uint32_t LastDllError() noexcept { return lastDllError; }
void SetLastDllError(uint32_t value) noexcept { lastDllError = value; }

}  // namespace runtime
