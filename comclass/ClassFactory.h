#pragma once
// Activation: the class factory that DllGetClassObject hands out for an entry of the class table.
#include <windows.h>
#include <unknwn.h>

namespace comclass {

HRESULT GetClassObject(REFCLSID classId, REFIID iid, void** out);

}  // namespace comclass
