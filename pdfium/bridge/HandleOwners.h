// The Windows handles the bridge holds, each with its owner: the shared ones and those only the bridge needs.
#pragma once

#include <windows.h>

#include "runtime/Owners.h"

namespace pdfium_bridge {

inline void __cdecl FreeLibraryReference(HMODULE library) noexcept { FreeLibrary(library); }
inline void __cdecl UnmapView(void* view) noexcept { UnmapViewOfFile(view); }
inline void __cdecl ReleasePages(void* pages) noexcept { VirtualFree(pages, 0, MEM_RELEASE); }

using runtime::UniqueHandle;
// A reference that keeps a library loaded.
using UniqueLibrary = runtime::UniqueAny<HMODULE, FreeLibraryReference>;
// A mapped view of a section.
using UniqueView = runtime::UniqueAny<void*, UnmapView>;
// Pages reserved and committed with VirtualAlloc, released whole.
using UniquePages = runtime::UniqueAny<void*, ReleasePages>;

}  // namespace pdfium_bridge
