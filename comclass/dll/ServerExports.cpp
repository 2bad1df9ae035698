// The four exports that make the DLL a COM in-process server.
#include <windows.h>

#include "comclass/ClassFactory.h"
#include "comclass/SelfRegister.h"

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
    return comclass::GetClassObject(classId, iid, out);
}

// Never unload, even with no object left: the bound functions, PDFium (initialised once per process) and the
// About box's default instance are meant to live as long as the process. Counting objects here is not a fix.
HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

HRESULT WINAPI DllRegisterServer() { return comclass::SelfRegister(true); }

HRESULT WINAPI DllUnregisterServer() { return comclass::SelfRegister(false); }

}  // extern "C"
