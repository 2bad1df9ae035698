// Build-time tool: rewrites the type library that widl compiled from TevraFascilo.idl through ICreateTypeLib2,
// type by type, and gives every parameter that carries its default value as custom data under
// DefaultValueCarrier a real string default value, which widl refuses to write for a BSTR* parameter.
// Runs under Wine at build time, built for the architecture of the DLL that embeds the library: the writer
// lays the library out for the process it runs in. Usage: FinishTypeLib <widl.tlb> <out.tlb> <win32|win64>
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/Owners.h"

namespace {

// Must match the custom() identifier that the IDL's STRING_DEFAULT writes in the type-library pass.
constexpr GUID DefaultValueCarrier = {0x5B0A6C39, 0x6D64, 0x4C4B, {0x9E, 0x4E, 0x2F, 0x7D, 0x8C, 0x1B, 0x0A, 0x61}};

struct BuildError {
    std::wstring step;
    HRESULT hr;
};

void Check(HRESULT hr, const wchar_t* step) {
    if (FAILED(hr)) throw BuildError{step, hr};
}

void __cdecl FreeString(BSTR text) { SysFreeString(text); }
using OwnedBstr = runtime::UniqueAny<BSTR, FreeString>;

struct Documentation {
    OwnedBstr name, docString, helpFile;
    DWORD helpContext = 0;
};

Documentation DocumentationOf(ITypeLib* lib, INT index) {
    BSTR name = nullptr, doc = nullptr, file = nullptr;
    DWORD context = 0;
    Check(lib->GetDocumentation(index, &name, &doc, &context, &file), L"GetDocumentation");
    return {OwnedBstr(name), OwnedBstr(doc), OwnedBstr(file), context};
}

// Type attributes with their release bound to the owning type information.
class TypeAttr {
public:
    explicit TypeAttr(ITypeInfo* info) : info_(info) { Check(info->GetTypeAttr(&attr_), L"GetTypeAttr"); }
    ~TypeAttr() { info_->ReleaseTypeAttr(attr_); }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    const TYPEATTR* operator->() const { return attr_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

class FuncDesc {
public:
    FuncDesc(ITypeInfo* info, UINT index) : info_(info) { Check(info->GetFuncDesc(index, &desc_), L"GetFuncDesc"); }
    ~FuncDesc() { info_->ReleaseFuncDesc(desc_); }
    FuncDesc(const FuncDesc&) = delete;
    FuncDesc& operator=(const FuncDesc&) = delete;
    const FUNCDESC* operator->() const { return desc_; }

private:
    ITypeInfo* info_;
    FUNCDESC* desc_ = nullptr;
};

class TypeLibCopier {
public:
    TypeLibCopier(ITypeLib* source, ICreateTypeLib2* target) : source_(source), target_(target) {}

    void Copy() {
        CopyLibraryAttributes();
        // Every type first, in the source's order, so that references between them can be resolved.
        const UINT count = source_->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
            runtime::ComPtr<ITypeInfo> info;
            Check(source_->GetTypeInfo(i, info.Put()), L"GetTypeInfo");
            TypeAttr attr(info.Get());
            TYPEKIND kind = attr->typekind;
            // A dual interface is created from its vtable half; the type-library writer derives the dispatch half.
            if (kind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL)) kind = TKIND_INTERFACE;
            Documentation doc = DocumentationOf(source_, static_cast<INT>(i));
            runtime::ComPtr<ICreateTypeInfo> created;
            Check(target_->CreateTypeInfo(doc.name.Get(), kind, created.Put()), L"CreateTypeInfo");
            sources_.push_back(std::move(info));
            targets_.push_back(std::move(created));
        }
        for (UINT i = 0; i < count; ++i) CopyType(i);
        Check(target_->SaveAllChanges(), L"SaveAllChanges");
    }

private:
    void CopyLibraryAttributes() {
        TLIBATTR* attr = nullptr;
        Check(source_->GetLibAttr(&attr), L"GetLibAttr");
        const TLIBATTR copy = *attr;
        source_->ReleaseTLibAttr(attr);
        Documentation doc = DocumentationOf(source_, -1);
        Check(target_->SetName(doc.name.Get()), L"SetName");
        Check(target_->SetGuid(copy.guid), L"SetGuid");
        Check(target_->SetLcid(copy.lcid), L"SetLcid");
        Check(target_->SetVersion(copy.wMajorVerNum, copy.wMinorVerNum), L"SetVersion");
        // "Has a disk image" describes where a loaded library came from, not what the IDL declares.
        Check(target_->SetLibFlags(copy.wLibFlags & ~LIBFLAG_FHASDISKIMAGE), L"SetLibFlags");
        if (doc.docString) Check(target_->SetDocString(doc.docString.Get()), L"SetDocString");
        if (doc.helpFile) Check(target_->SetHelpFileName(doc.helpFile.Get()), L"SetHelpFileName");
        Check(target_->SetHelpContext(doc.helpContext), L"SetHelpContext");
    }

    // The new library's counterpart of a type the source refers to; types of other libraries stay as they are.
    ITypeInfo* Counterpart(ITypeInfo* referenced) {
        for (size_t i = 0; i < sources_.size(); ++i) {
            TypeAttr a(referenced), b(sources_[i].Get());
            if (IsEqualGUID(a->guid, b->guid)) {
                ITypeInfo* info = nullptr;
                Check(targets_[i]->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&info)), L"QI ITypeInfo");
                info->Release();  // the library keeps it alive; AddRefTypeInfo takes its own reference
                return info;
            }
        }
        return referenced;
    }

    void AddImplementedTypes(ITypeInfo* from, ICreateTypeInfo* to, UINT count) {
        for (UINT j = 0; j < count; ++j) {
            HREFTYPE sourceRef = 0;
            Check(from->GetRefTypeOfImplType(j, &sourceRef), L"GetRefTypeOfImplType");
            runtime::ComPtr<ITypeInfo> referenced;
            Check(from->GetRefTypeInfo(sourceRef, referenced.Put()), L"GetRefTypeInfo");
            HREFTYPE targetRef = 0;
            Check(to->AddRefTypeInfo(Counterpart(referenced.Get()), &targetRef), L"AddRefTypeInfo");
            Check(to->AddImplType(j, targetRef), L"AddImplType");
            INT flags = 0;
            Check(from->GetImplTypeFlags(j, &flags), L"GetImplTypeFlags");
            if (flags) Check(to->SetImplTypeFlags(j, flags), L"SetImplTypeFlags");
        }
    }

    void CopyType(UINT index) {
        ITypeInfo* info = sources_[index].Get();
        ICreateTypeInfo* created = targets_[index].Get();
        TypeAttr attr(info);
        Documentation doc = DocumentationOf(source_, static_cast<INT>(index));
        Check(created->SetGuid(attr->guid), L"SetGuid");
        Check(created->SetVersion(attr->wMajorVerNum, attr->wMinorVerNum), L"SetVersion");
        if (doc.docString) Check(created->SetDocString(doc.docString.Get()), L"SetDocString");
        if (doc.helpContext) Check(created->SetHelpContext(doc.helpContext), L"SetHelpContext");

        if (attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL)) {
            // The functions and the base interface come from the vtable half, with their retval parameters.
            HREFTYPE vtableRef = 0;
            Check(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef), L"vtable half");
            runtime::ComPtr<ITypeInfo> vtable;
            Check(info->GetRefTypeInfo(vtableRef, vtable.Put()), L"vtable half");
            TypeAttr vtableAttr(vtable.Get());
            AddImplementedTypes(vtable.Get(), created, vtableAttr->cImplTypes);
            // The vtable half's flags include OLE-automation, which the dispatch half does not show.
            Check(created->SetTypeFlags(vtableAttr->wTypeFlags), L"SetTypeFlags");
            CopyFunctions(vtable.Get(), created, vtableAttr->cFuncs);
        } else {
            AddImplementedTypes(info, created, attr->cImplTypes);
            Check(created->SetTypeFlags(attr->wTypeFlags), L"SetTypeFlags");
            CopyFunctions(info, created, attr->cFuncs);
        }
        // The writer leaves every type 4-aligned; an interface is a pointer, aligned as one in this process.
        if (attr->typekind != TKIND_COCLASS) Check(created->SetAlignment(alignof(void*)), L"SetAlignment");
        Check(created->LayOut(), L"LayOut");
    }

    void CopyFunctions(ITypeInfo* from, ICreateTypeInfo* to, UINT count) {
        runtime::ComPtr<ITypeInfo2> from2;
        Check(from->QueryInterface(IID_ITypeInfo2, from2.PutVoid()), L"QI ITypeInfo2");
        for (UINT f = 0; f < count; ++f) {
            FuncDesc source(from, f);
            FUNCDESC desc = *source.operator->();
            std::vector<ELEMDESC> params(source->lprgelemdescParam, source->lprgelemdescParam + desc.cParams);
            std::vector<PARAMDESCEX> defaults(desc.cParams);
            for (SHORT p = 0; p < desc.cParams; ++p) {
                VARIANT carried;
                VariantInit(&carried);
                if (SUCCEEDED(from2->GetParamCustData(f, p, DefaultValueCarrier, &carried)) && V_VT(&carried) != VT_EMPTY) {
                    defaults[p].cBytes = sizeof(PARAMDESCEX);
                    Check(VariantChangeType(&defaults[p].varDefaultValue, &carried, 0, VT_BSTR), L"default value");
                    params[p].paramdesc.wParamFlags |= PARAMFLAG_FHASDEFAULT;
                    params[p].paramdesc.pparamdescex = &defaults[p];
                }
                VariantClear(&carried);
            }
            desc.lprgelemdescParam = params.data();
            Check(to->AddFuncDesc(f, &desc), L"AddFuncDesc");
            for (PARAMDESCEX& d : defaults) VariantClear(&d.varDefaultValue);

            std::vector<BSTR> names(desc.cParams + 1u, nullptr);
            UINT got = 0;
            Check(from->GetNames(desc.memid, names.data(), static_cast<UINT>(names.size()), &got), L"GetNames");
            HRESULT hr = to->SetFuncAndParamNames(f, names.data(), got);
            for (BSTR n : names) SysFreeString(n);
            Check(hr, L"SetFuncAndParamNames");

            BSTR doc = nullptr;
            DWORD context = 0;
            if (SUCCEEDED(from->GetDocumentation(desc.memid, nullptr, &doc, &context, nullptr)) && doc) {
                hr = to->SetFuncDocString(f, doc);
                SysFreeString(doc);
                Check(hr, L"SetFuncDocString");
            }
            if (context) Check(to->SetFuncHelpContext(f, context), L"SetFuncHelpContext");
        }
    }

    ITypeLib* source_;
    ICreateTypeLib2* target_;
    std::vector<runtime::ComPtr<ITypeInfo>> sources_;
    std::vector<runtime::ComPtr<ICreateTypeInfo>> targets_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 || (std::wstring(argv[3]) != L"win32" && std::wstring(argv[3]) != L"win64")) {
        std::fwprintf(stderr, L"usage: FinishTypeLib <widl.tlb> <out.tlb> <win32|win64>\n");
        return 2;
    }
    CoInitialize(nullptr);
    int status = 0;
    try {
        runtime::ComPtr<ITypeLib> source;
        Check(LoadTypeLibEx(argv[1], REGKIND_NONE, source.Put()), L"LoadTypeLibEx");
        DeleteFileW(argv[2]);
        runtime::ComPtr<ICreateTypeLib2> target;
        const SYSKIND kind = std::wstring(argv[3]) == L"win32" ? SYS_WIN32 : SYS_WIN64;
        Check(CreateTypeLib2(kind, argv[2], target.Put()), L"CreateTypeLib2");
        TypeLibCopier(source.Get(), target.Get()).Copy();
    } catch (const BuildError& error) {
        std::fwprintf(stderr, L"FinishTypeLib: %ls failed with 0x%08lX\n", error.step.c_str(),
                      static_cast<unsigned long>(error.hr));
        status = 1;
    }
    CoUninitialize();
    return status;
}
