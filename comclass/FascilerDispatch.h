#pragma once
// Late binding for _Fasciler, by the class's own rules: names match without regard to ASCII case, arguments
// are bound by position and then by name, and every parameter is a string passed by reference.
#include <windows.h>
#include <oaidl.h>

#include "TevraFascilo.h"

namespace comclass {

HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids);

HRESULT Invoke(_Fasciler* self, DISPID id, WORD flags, DISPPARAMS* arguments, VARIANT* result,
               EXCEPINFO* exception);

}  // namespace comclass
