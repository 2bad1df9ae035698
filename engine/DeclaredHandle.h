#pragma once
// Owner of one file handle, closed through the declared CloseHandle on every way out, a raised error included.
// CloseHandle's result is of no interest.
#include <windows.h>

#include "ExternalDeclarations.h"
#include "runtime/Owners.h"

namespace engine {

inline void __cdecl CloseDeclaredHandle(HANDLE handle) { declared::CloseHandle(handle); }

using DeclaredHandle = runtime::UniqueAny<HANDLE, CloseDeclaredHandle>;

}  // namespace engine
