#include "FascilerDispatch.h"

#include <vector>

#include "ComBoundary.h"
#include "MemberTable.h"
#include "ThreadErrorRecord.h"
#include "runtime/Bstr.h"

namespace comclass {

namespace {

const MemberEntry* FindMemberByName(const wchar_t* name) {
    for (const MemberEntry& member : MemberTable())
        if (NamesMatch(member.Name, name)) return &member;
    return nullptr;
}

bool IsOmitted(const VARIANT* argument) {
    return !argument || (V_VT(argument) == VT_ERROR && V_ERROR(argument) == DISP_E_PARAMNOTFOUND);
}

// Holds the strings Invoke makes for arguments passed by value or left out; a method may replace them, and
// whatever they hold afterwards is released with them.
class TemporaryStrings {
public:
    explicit TemporaryStrings(size_t count) : strings_(count) {}
    BSTR* Take(size_t index, BSTR value) {
        BSTR* slot = strings_[index].Put();
        *slot = value;
        return slot;
    }

private:
    std::vector<runtime::Bstr> strings_;
};

void FillException(EXCEPINFO* exception, HRESULT hr) {
    const ErrorRecord& record = ThreadErrorRecord();
    *exception = EXCEPINFO{};
    exception->wCode = 0;
    exception->bstrSource = record.Source.Copy();
    exception->bstrDescription = record.Description.Copy();
    exception->bstrHelpFile = record.HelpFile.Copy();
    exception->dwHelpContext = record.HelpContext;
    exception->pfnDeferredFillIn = nullptr;
    exception->scode = hr;
}

}  // namespace

HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
    if (!names || !ids || count == 0) return RefusedWithoutErrorInfo(E_INVALIDARG);
    ids[0] = DISPID_UNKNOWN;
    const MemberEntry* member = FindMemberByName(names[0]);
    if (!member) return RefusedWithoutErrorInfo(DISP_E_UNKNOWNNAME);
    ids[0] = member->Id;
    if (count == 1) return S_OK;

    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (size_t position = 0; position < member->Parameters.size(); ++position) {
        for (UINT i = 1; i < count; ++i) {
            if (ids[i] == DISPID_UNKNOWN && NamesMatch(member->Parameters[position].Name, names[i])) {
                ids[i] = static_cast<DISPID>(position);
                break;
            }
        }
    }
    for (UINT i = 1; i < count; ++i)
        if (ids[i] == DISPID_UNKNOWN) return RefusedWithoutErrorInfo(DISP_E_UNKNOWNNAME);
    return S_OK;
}

HRESULT Invoke(_Fasciler* self, DISPID id, WORD flags, DISPPARAMS* arguments, VARIANT* result,
               EXCEPINFO* exception) {
    if (id == DISPID_UNKNOWN) return RefusedWithoutErrorInfo(E_FAIL);
    // Every member is a method; a property get of one calls it all the same.
    if (flags != DISPATCH_METHOD && !(flags & DISPATCH_PROPERTYGET))
        return RefusedWithoutErrorInfo(DISP_E_MEMBERNOTFOUND);
    const MemberEntry* member = FindMember(id);
    if (!member) return RefusedWithoutErrorInfo(DISP_E_MEMBERNOTFOUND);

    DISPPARAMS none{};
    const DISPPARAMS& given = arguments ? *arguments : none;
    if (given.cNamedArgs > given.cArgs) return RefusedWithoutErrorInfo(DISP_E_BADPARAMCOUNT);
    const UINT positional = given.cArgs - given.cNamedArgs;
    const size_t parameterCount = member->Parameters.size();

    // Positional arguments come last to first in the array; named ones follow a parameter's position.
    std::vector<const VARIANT*> bound(parameterCount, nullptr);
    for (size_t p = 0; p < parameterCount && p < positional; ++p) bound[p] = &given.rgvarg[given.cArgs - 1 - p];
    for (size_t p = positional; p < parameterCount; ++p)
        for (UINT n = 0; n < given.cNamedArgs; ++n)
            if (given.rgdispidNamedArgs[n] == static_cast<DISPID>(p)) bound[p] = &given.rgvarg[n];
    for (size_t p = 0; p < parameterCount; ++p)
        if (IsOmitted(bound[p]) && !member->Parameters[p].Optional)
            return RefusedWithoutErrorInfo(DISP_E_PARAMNOTOPTIONAL);
    // Only a member with parameters counts its arguments; one without takes none and ignores what it is given.
    if (parameterCount > 0 && positional > parameterCount) return RefusedWithoutErrorInfo(DISP_E_BADPARAMCOUNT);
    for (UINT n = 0; n < given.cNamedArgs; ++n) {
        const DISPID named = given.rgdispidNamedArgs[n];
        if (named < 0 || static_cast<size_t>(named) >= parameterCount)
            return RefusedWithoutErrorInfo(DISP_E_UNKNOWNNAME);
    }

    // Every parameter is a string by reference: the caller's own string when it passed one by reference,
    // else a temporary made from its value or from the parameter's default.
    TemporaryStrings temporaries(parameterCount);
    std::vector<BSTR*> slots(parameterCount, nullptr);
    for (size_t p = 0; p < parameterCount; ++p) {
        const VARIANT* argument = bound[p];
        if (IsOmitted(argument)) {
            const wchar_t* fallback = member->Parameters[p].Default ? member->Parameters[p].Default : L"";
            slots[p] = temporaries.Take(p, runtime::Bstr(fallback).Detach());
        } else if (V_VT(argument) & VT_BYREF) {
            if (V_VT(argument) != (VT_BSTR | VT_BYREF)) return RefusedWithoutErrorInfo(DISP_E_TYPEMISMATCH);
            slots[p] = V_BSTRREF(argument);
        } else {
            VARIANT text;
            VariantInit(&text);
            if (FAILED(VariantChangeTypeEx(&text, const_cast<VARIANT*>(argument), LOCALE_USER_DEFAULT,
                                           VARIANT_ALPHABOOL, VT_BSTR)))
                return RefusedWithoutErrorInfo(DISP_E_TYPEMISMATCH);
            slots[p] = temporaries.Take(p, V_BSTR(&text));
        }
    }

    VARIANT discarded;
    VariantInit(&discarded);
    const HRESULT hr = member->Call(self, slots.data(), result ? result : &discarded);
    VariantClear(&discarded);
    if (FAILED(hr)) {
        if (!exception) return hr;
        FillException(exception, hr);
        return DISP_E_EXCEPTION;
    }
    return S_OK;
}

}  // namespace comclass
