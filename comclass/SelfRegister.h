#pragma once
// Registration of the server under HKEY_LOCAL_MACHINE\SOFTWARE\Classes, taken from the type library embedded
// in the DLL's own file: identifiers, names and flags all come from there.
#include <windows.h>

namespace comclass {

// Writes (registering) or removes the entries of the library, its creatable class and its interfaces.
// S_OK, E_FAIL, SELFREG_E_TYPELIB, SELFREG_E_CLASS or the HRESULT of a failed type-library call.
HRESULT SelfRegister(bool registering);

}  // namespace comclass
