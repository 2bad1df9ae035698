#pragma once
// The one QueryInterface of our COM objects: the answer comes from a list of the interfaces the object has.
#include <windows.h>
#include <unknwn.h>

#include <initializer_list>

namespace runtime {

// One interface an object answers for: its identifier and the object seen as that interface. Several
// identifiers may share a pointer (IUnknown always shares one, the object's identity).
struct InterfaceAnswer {
    REFIID iid;
    IUnknown* object;
};

// The pointer of the first answer whose identifier matches, with a reference added; null and E_NOINTERFACE
// for any other identifier; E_POINTER when there is no place for the answer.
inline HRESULT QueryInterfaceFrom(REFIID iid, void** out, std::initializer_list<InterfaceAnswer> answers) {
    if (!out) return E_POINTER;
    for (const InterfaceAnswer& answer : answers) {
        if (IsEqualIID(iid, answer.iid)) {
            answer.object->AddRef();
            *out = answer.object;
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

}  // namespace runtime
