#pragma once
// Activation: the class factory that DllGetClassObject hands out for an entry of the class table.
#include <windows.h>
#include <unknwn.h>

namespace comclass {

struct ClassEntry;

// A factory with one reference for that class-table entry, which must outlive it; E_OUTOFMEMORY when none can
// be made.
HRESULT NewClassFactory(const ClassEntry& entry, IClassFactory** out);

HRESULT GetClassObject(REFCLSID classId, REFIID iid, void** out);

}  // namespace comclass
