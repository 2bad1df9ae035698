/*
 * Builds, on demand, an ITypeInfo2 that describes _Fasciler from the built-in member table, for
 * the dispatch GetTypeInfo call. Type attributes and function descriptions are heap blocks handed
 * to the caller, who must return each one through ReleaseTypeAttr or ReleaseFuncDesc on the same
 * object. GetNames, GetDocumentation and GetFuncIndexOfMemId look members up by DISPID or kind.
 * Every other query, including type composition, variables and base types, answers E_NOTIMPL.
 */
#include "MemberTypeInfo.h"

#include <array>
#include <new>

#include "MemberTable.h"
#include "TevraFascilo.h"
#include "runtime/QueryInterface.h"
#include "runtime/ReferenceCount.h"

namespace comclass {

namespace {

constexpr LCID LibraryLocale = 0x409;
constexpr wchar_t ClassName[] = L"Fasciler";
// Sizes the fixed arrays of FuncDescBlock: it must be at least the longest parameter list in the
// member table, since GetFuncDesc indexes the arrays by parameter position without a bound check.
constexpr size_t MaxParameters = 3;

// One allocation per function description, so ReleaseFuncDesc has a single thing to free.
struct FuncDescBlock {
    // desc comes first, so the FUNCDESC pointer handed out is also the block's address, which
    // ReleaseFuncDesc casts back; the other fields are pointed into by desc and are freed with it.
    FUNCDESC desc{};
    std::array<ELEMDESC, MaxParameters> parameters{};
    // One VT_BSTR description shared by every by-reference parameter's VT_PTR.
    TYPEDESC stringType{};
    std::array<PARAMDESCEX, MaxParameters> defaults{};
};

// For example, OutputPDF (by reference, optional, no default) gets FIN | FOUT | FOPT, and PassWord
// adds FHASDEFAULT.
USHORT ParameterFlags(const ParameterEntry& parameter) {
    USHORT flags = PARAMFLAG_FIN | (parameter.ByReference ? PARAMFLAG_FOUT : 0);
    if (parameter.Optional) flags |= PARAMFLAG_FOPT;
    if (parameter.Default) flags |= PARAMFLAG_FHASDEFAULT;
    return flags;
}

class MemberTypeInfoObject final : public ITypeInfo2 {
public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return runtime::QueryInterfaceFrom(iid, out,
                                           {{IID_IUnknown, this}, {IID_ITypeInfo, this}, {IID_ITypeInfo2, this}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

    // ITypeInfo: what a caller needs to see each member's name, DISPID, parameters and result.
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** out) override {
        // A null out pointer gives E_INVALIDARG here, not E_POINTER.
        if (!out) return E_INVALIDARG;
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (!attr) return E_OUTOFMEMORY;
        attr->guid = IID__Fasciler;
        attr->lcid = LibraryLocale;
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->cbSizeInstance = sizeof(void*);
        attr->typekind = TKIND_DISPATCH;
        attr->cFuncs = static_cast<WORD>(MemberTable().size());
        // No base type is described (GetRefTypeOfImplType gives none), so none is counted: a browser that walks
        // the bases would otherwise stop at the first.
        attr->cImplTypes = 0;
        // Seven pointers: IUnknown's three and IDispatch's four, the same count as FirstOwnSlot in
        // the member table.
        attr->cbSizeVft = 7 * sizeof(void*);
        attr->cbAlignment = alignof(void*);
        attr->wTypeFlags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE;
        attr->wMajorVerNum = 1;
        *out = attr;
        return S_OK;
    }
    // Only attributes from GetTypeAttr belong here, since they were allocated with new.
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** out) override {
        if (!out) return E_INVALIDARG;
        // index is a position in the member table, not a DISPID.
        if (index >= MemberTable().size()) return E_FAIL;
        const MemberEntry& member = MemberTable()[index];
        auto* block = new (std::nothrow) FuncDescBlock{};
        if (!block) return E_OUTOFMEMORY;
        // Set before the loop so that each by-reference parameter points to a finished string
        // type.
        block->stringType.vt = VT_BSTR;
        for (size_t p = 0; p < member.Parameters.size(); ++p) {
            const ParameterEntry& parameter = member.Parameters[p];
            ELEMDESC& element = block->parameters[p];
            // A by-reference parameter is described as a pointer to BSTR; only a by-value one
            // takes the entry's own Type.
            if (parameter.ByReference) {
                element.tdesc.vt = VT_PTR;
                element.tdesc.lptdesc = &block->stringType;
            } else {
                element.tdesc.vt = parameter.Type;
            }
            element.paramdesc.wParamFlags = ParameterFlags(parameter);
            if (parameter.Default) {
                PARAMDESCEX& value = block->defaults[p];
                // The block's zero-filled default slots are VT_EMPTY, so ReleaseFuncDesc can clear
                // all of them and frees only the strings that were set.
                value.cBytes = sizeof(PARAMDESCEX);
                V_VT(&value.varDefaultValue) = VT_BSTR;
                V_BSTR(&value.varDefaultValue) = SysAllocString(parameter.Default);
                if (!V_BSTR(&value.varDefaultValue)) {
                    // Frees the block and any default strings that earlier parameters already
                    // copied.
                    ReleaseFuncDesc(&block->desc);
                    return E_OUTOFMEMORY;
                }
                element.paramdesc.pparamdescex = &value;
            }
            // For MergePDFs this counts OutputPDF and PassWord, giving cParamsOpt 2 of cParams 3.
            if (parameter.Optional) ++block->desc.cParamsOpt;
        }
        FUNCDESC& desc = block->desc;
        desc.memid = member.Id;
        desc.lprgelemdescParam = member.Parameters.empty() ? nullptr : block->parameters.data();
        desc.funckind = FUNC_DISPATCH;
        desc.invkind = INVOKE_FUNC;
        desc.callconv = CC_STDCALL;
        desc.cParams = static_cast<SHORT>(member.Parameters.size());
        // Turns the slot into a byte offset: MergePDFs at slot 7 gives 7 * 8 = 56 with 64-bit
        // pointers.
        desc.oVft = static_cast<SHORT>(member.VtableSlot * sizeof(void*));
        // A member without a result is reported as returning void.
        desc.elemdescFunc.tdesc.vt = member.Result == VT_EMPTY ? static_cast<VARTYPE>(VT_VOID) : member.Result;
        *out = &desc;
        return S_OK;
    }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override {
        if (!desc) return;
        auto* block = reinterpret_cast<FuncDescBlock*>(desc);
        for (PARAMDESCEX& value : block->defaults) VariantClear(&value.varDefaultValue);
        delete block;
    }
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override {
        if (!names || !count) return E_INVALIDARG;
        const MemberEntry* member = FindMember(id);
        if (!member) return E_FAIL;
        *count = 0;
        // Only the member's own name is given, never its parameters' names; a maxNames of 0 still
        // succeeds, with a count of 0.
        if (maxNames == 0) return S_OK;
        names[0] = SysAllocString(member->Name);
        if (!names[0]) return E_OUTOFMEMORY;
        *count = 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                               BSTR* helpFile) override {
        const wchar_t* text = nullptr;
        // MEMBERID_NIL asks for the type itself, which is answered with the class name. Every out
        // pointer is optional, and no doc string, help context or help file is given.
        if (id == MEMBERID_NIL) {
            text = ClassName;
        } else if (const MemberEntry* member = FindMember(id)) {
            text = member->Name;
        } else {
            return E_NOTIMPL;
        }
        if (docString) *docString = nullptr;
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        if (name) {
            *name = SysAllocString(text);
            if (!*name) return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFuncIndexOfMemId(MEMBERID id, INVOKEKIND kind, UINT* index) override {
        if (!index) return E_INVALIDARG;
        const auto members = MemberTable();
        for (size_t i = 0; i < members.size(); ++i) {
            // Every member is a function, so any other kind misses, even for a known DISPID.
            if (members[i].Id == id && kind == INVOKE_FUNC) {
                *index = static_cast<UINT>(i);
                return S_OK;
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }

    // Nothing else is described.
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeKind(TYPEKIND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeFlags(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVarIndexOfMemId(MEMBERID, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCustData(REFGUID, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFuncCustData(UINT, REFGUID, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParamCustData(UINT, UINT, REFGUID, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVarCustData(UINT, REFGUID, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetImplTypeCustData(UINT, REFGUID, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDocumentation2(MEMBERID, LCID, BSTR*, DWORD*, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAllCustData(CUSTDATA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAllFuncCustData(UINT, CUSTDATA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAllParamCustData(UINT, UINT, CUSTDATA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAllVarCustData(UINT, CUSTDATA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAllImplTypeCustData(UINT, CUSTDATA*) override { return E_NOTIMPL; }

private:
    runtime::ReferenceCount references_;
};

}  // namespace

HRESULT CreateMemberTypeInfo(ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) MemberTypeInfoObject();
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace comclass
