/*
 * Describes the four _Fasciler members for late binding, each pairing a name, DISPID and vtable
 * slot with its parameters and an adapter that calls the method through the object with bound
 * string pointers and stores its output in a VARIANT. Dispatch finds entries by DISPID with
 * FindMember or by name with NamesMatch, and the type information reads the same table.
 */
#include "MemberTable.h"

#include <array>

namespace comclass {

namespace {

// Only CSPDFFileNames is required, and only PassWord declares a default, so only it is described
// with PARAMFLAG_FHASDEFAULT.
constexpr std::array<ParameterEntry, 3> MergePDFsParameters = {{
    {L"CSPDFFileNames", VT_BSTR, true, false, nullptr},
    {L"OutputPDF", VT_BSTR, true, true, nullptr},
    {L"PassWord", VT_BSTR, true, true, L""},
}};

HRESULT __cdecl CallMergePDFs(_Fasciler* self, BSTR* const* arguments, VARIANT* result) {
    VARIANT_BOOL merged = VARIANT_FALSE;
    const HRESULT hr = self->MergePDFs(arguments[0], arguments[1], arguments[2], &merged);
    // The result is set only on success, so a failed call leaves the VARIANT as Invoke passed it.
    if (SUCCEEDED(hr)) {
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = merged;
    }
    return hr;
}

HRESULT __cdecl CallGetLastError(_Fasciler* self, BSTR* const*, VARIANT* result) {
    BSTR text = nullptr;
    const HRESULT hr = self->GetLastError(&text);
    if (SUCCEEDED(hr)) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = text;
    }
    return hr;
}

HRESULT __cdecl CallGetLogs(_Fasciler* self, BSTR* const*, VARIANT* result) {
    BSTR text = nullptr;
    const HRESULT hr = self->GetLogs(&text);
    if (SUCCEEDED(hr)) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = text;
    }
    return hr;
}

HRESULT __cdecl CallAbout(_Fasciler* self, BSTR* const*, VARIANT*) { return self->About(); }

// IUnknown's three and IDispatch's four methods come first in the primary table.
constexpr unsigned FirstOwnSlot = 7;

// Slots follow FirstOwnSlot in declaration order: GetLogs, for example, is 7 + 2 = 9.
const std::array<MemberEntry, 4> Members = {{
    {L"MergePDFs", 0x60030000, FirstOwnSlot + 0, VT_BOOL, MergePDFsParameters, CallMergePDFs},
    {L"GetLastError", 0x60030001, FirstOwnSlot + 1, VT_BSTR, {}, CallGetLastError},
    {L"GetLogs", 0x60030002, FirstOwnSlot + 2, VT_BSTR, {}, CallGetLogs},
    {L"About", 0x60030003, FirstOwnSlot + 3, VT_EMPTY, {}, CallAbout},
}};

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

std::span<const MemberEntry> MemberTable() { return Members; }

const MemberEntry* FindMember(DISPID id) {
    for (const MemberEntry& member : Members)
        if (member.Id == id) return &member;
    return nullptr;
}

bool NamesMatch(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    // Both names must end together, so "About" does not match "AboutX".
    return *a == *b;
}

}  // namespace comclass
