#pragma once
// What a query for IConnectionPointContainer gets: the class raises no events, so both methods fail with
// error 445 "Object doesn't support this action".
#include <windows.h>
#include <ocidl.h>

namespace comclass {

// A new container with one reference, or E_OUTOFMEMORY. It holds no reference to the object it came from.
HRESULT CreateNullConnectionPointContainer(IConnectionPointContainer** out);

}  // namespace comclass
