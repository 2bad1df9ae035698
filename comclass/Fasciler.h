#pragma once
// The class clients create. An instance is a reference count and two interface pointers: every method works
// on the merge component's process-wide state, which all instances share.
#include <windows.h>
#include <unknwn.h>

namespace comclass {

// The class-table creator: stores a new instance holding one reference in *target (releasing what it held).
// E_OUTOFMEMORY, with *target unchanged, when the instance cannot be allocated.
HRESULT __cdecl CreateFasciler(IUnknown** target);

}  // namespace comclass
