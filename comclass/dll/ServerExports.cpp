// The four exports that make the DLL a COM in-process server.
#include <windows.h>

#include "comclass/ClassFactory.h"
#include "comclass/SelfRegister.h"

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
    return comclass::GetClassObject(classId, iid, out);
}

// The merge component keeps process-wide state that must outlive every instance: never unload.
HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

HRESULT WINAPI DllRegisterServer() { return comclass::SelfRegister(true); }

HRESULT WINAPI DllUnregisterServer() { return comclass::SelfRegister(false); }

}  // extern "C"
