#pragma once
// The per-thread last-DLL-error value: the thread's Win32 last error, stored right after every declared
// external call, so that a message can quote the code of the call that failed even after other calls ran.
#include <cstdint>

namespace runtime {

uint32_t LastDllError() noexcept;
void SetLastDllError(uint32_t value) noexcept;

}  // namespace runtime
