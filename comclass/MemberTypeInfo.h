#pragma once
// The type information GetTypeInfo hands out: a description of MemberTable, not a view of the type library.
#include <windows.h>
#include <oaidl.h>

namespace comclass {

// A new type-information object with one reference, or E_OUTOFMEMORY.
HRESULT CreateMemberTypeInfo(ITypeInfo** out);

}  // namespace comclass
