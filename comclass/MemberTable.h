#pragma once
// The class's dispatch description, built in: late binding is served from here, never from the type library.
// It says what TevraFascilo.idl says about _Fasciler; a test holds the two side by side.
#include <windows.h>
#include <oaidl.h>

#include <span>

#include "TevraFascilo.h"

namespace comclass {

struct ParameterEntry {
    const wchar_t* Name;
    VARTYPE Type;             // every parameter of the class is a string
    bool ByReference;
    bool Optional;
    const wchar_t* Default;   // null when the parameter declares no default value
};

// Calls the member through the object's primary table with its bound string arguments and stores the result,
// if the member has one, in `result`.
using MemberCall = HRESULT(__cdecl*)(_Fasciler* self, BSTR* const* arguments, VARIANT* result);

struct MemberEntry {
    const wchar_t* Name;
    DISPID Id;
    unsigned VtableSlot;      // position in the primary interface's table, IUnknown and IDispatch included
    VARTYPE Result;           // VT_EMPTY for a member without a result
    std::span<const ParameterEntry> Parameters;
    MemberCall Call;
};

std::span<const MemberEntry> MemberTable();

// The member with this DISPID; null when there is none.
const MemberEntry* FindMember(DISPID id);

// Names match when they are equal except that A-Z also match a-z; no other folding, no locale.
bool NamesMatch(const wchar_t* a, const wchar_t* b);

}  // namespace comclass
