#pragma once
#include <windows.h>

namespace runtime {

// The module that holds this code: the DLL when we run inside one, not the host program. Its file names the
// registered server, and its handle owns our window classes and dialog templates.
HMODULE ThisModule() noexcept;

}  // namespace runtime
