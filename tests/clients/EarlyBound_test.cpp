// A client bound early to the registered type library, as VBA or VB6 with a reference to it, an interop
// assembly made from it or C++ #import would be: every call goes through the vtable slot that the library
// gives (oVft), with the calling convention and parameter types it gives, never through a compiled declaration
// of the interface. Late binding, which never reads the library, checks what each slot answered.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TevraFascilo.h"
#include "runtime/Bstr.h"
#include "runtime/Owners.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {


std::wstring TextOf(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// One method as the library describes it.
struct LibraryMethod {
    SHORT oVft = -1;
    CALLCONV callConvention = CC_STDCALL;
    std::vector<VARTYPE> argumentTypes;  // what DispCallFunc pushes for each parameter
};

// A parameter declared as a pointer to an automation type travels as that type by reference.
VARTYPE ArgumentType(const TYPEDESC& type) { return type.vt == VT_PTR ? VT_BYREF | type.lptdesc->vt : type.vt; }

constexpr unsigned DispatchSlots = 7;  // IUnknown's three and IDispatch's four

class EarlyBoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // PDFium is found by bare name: the build's bin folder holds it.
        ASSERT_TRUE(fs::exists(Bin() / L"pdfium_x86.dll"));
        SetDllDirectoryW(Bin().c_str());
    }

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        runtime::ComPtr<ITypeLib> library;
        ASSERT_EQ(LoadRegTypeLib(LIBID_TevraFascilo, 1, 0, 0, library.Put()), S_OK);
        // The library registration names is the one embedded in this build's DLL.
        runtime::Bstr registeredPath;
        ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_TevraFascilo, 1, 0, 0, registeredPath.Put()), S_OK);
        ASSERT_TRUE(fs::equivalent(fs::path(registeredPath.Str()), Bin() / L"TevraFascilo.dll"))
            << testing_support::Narrow(registeredPath.Str());
        ReadInterface(library.Get());

        ASSERT_EQ(CoCreateInstance(CLSID_Fasciler, nullptr, CLSCTX_INPROC_SERVER, interfaceId_, object_.PutVoid()),
                  S_OK);
        ASSERT_EQ(object_->QueryInterface(IID_IDispatch, lateBound_.PutVoid()), S_OK);
    }

    void TearDown() override {
        lateBound_.Reset();
        object_.Reset();
        CoUninitialize();
    }

    static fs::path Bin() { return testing_support::ProgramFolder().parent_path().parent_path() / L"bin"; }

    // The vtable half of the dual interface: each method's slot, convention and parameter types, by name.
    void ReadInterface(ITypeLib* library) {
        runtime::ComPtr<ITypeInfo> dispatch;
        ASSERT_EQ(library->GetTypeInfoOfGuid(IID__Fasciler, dispatch.Put()), S_OK);
        HREFTYPE vtableRef = 0;
        ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef), S_OK);
        runtime::ComPtr<ITypeInfo> vtable;
        ASSERT_EQ(dispatch->GetRefTypeInfo(vtableRef, vtable.Put()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
        interfaceId_ = attr->guid;
        const WORD count = attr->cFuncs;
        vtable->ReleaseTypeAttr(attr);
        for (UINT f = 0; f < count; ++f) {
            FUNCDESC* desc = nullptr;
            ASSERT_EQ(vtable->GetFuncDesc(f, &desc), S_OK);
            LibraryMethod method;
            method.oVft = desc->oVft;
            method.callConvention = desc->callconv;
            for (SHORT p = 0; p < desc->cParams; ++p)
                method.argumentTypes.push_back(ArgumentType(desc->lprgelemdescParam[p].tdesc));
            BSTR name = nullptr;
            UINT got = 0;
            const HRESULT named = vtable->GetNames(desc->memid, &name, 1, &got);
            vtable->ReleaseFuncDesc(desc);
            ASSERT_EQ(named, S_OK);
            methods_[TextOf(name)] = method;
            SysFreeString(name);
        }
    }

    // Calls a method through the slot the library gives it and returns the method's HRESULT. A slot outside the
    // interface's table is reported, not called: a wrong offset would jump to whatever follows the table.
    HRESULT CallThroughSlot(const std::wstring& name, const std::vector<void*>& pointers) {
        const auto found = methods_.find(name);
        if (found == methods_.end()) {
            ADD_FAILURE() << "the library has no method " << testing_support::Narrow(name);
            return E_UNEXPECTED;
        }
        const LibraryMethod& method = found->second;
        const size_t tableSize = (DispatchSlots + methods_.size()) * sizeof(void*);
        if (method.oVft < static_cast<SHORT>(DispatchSlots * sizeof(void*)) ||
            static_cast<size_t>(method.oVft) >= tableSize || method.oVft % sizeof(void*) != 0) {
            ADD_FAILURE() << testing_support::Narrow(name) << ": slot offset " << method.oVft
                          << " lies outside the interface's own methods (table of " << tableSize << " bytes)";
            return E_UNEXPECTED;
        }
        EXPECT_EQ(method.argumentTypes.size(), pointers.size());
        std::vector<VARIANTARG> arguments(pointers.size());
        std::vector<VARIANTARG*> argumentPointers;
        std::vector<VARTYPE> types = method.argumentTypes;
        types.resize(pointers.size(), VT_EMPTY);
        for (size_t i = 0; i < pointers.size(); ++i) {
            V_VT(&arguments[i]) = types[i];
            V_BYREF(&arguments[i]) = pointers[i];
            argumentPointers.push_back(&arguments[i]);
        }
        VARIANT returned;
        VariantInit(&returned);
        EXPECT_EQ(DispCallFunc(object_.Get(), static_cast<ULONG_PTR>(method.oVft), method.callConvention, VT_ERROR,
                               static_cast<UINT>(pointers.size()), types.data(), argumentPointers.data(), &returned),
                  S_OK);
        return V_ERROR(&returned);
    }

    // A member without parameters called late, by name: the reference for what its slot must answer.
    std::wstring LateBoundText(const wchar_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(lateBound_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        DISPPARAMS none{};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(lateBound_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr,
                                     nullptr),
                  S_OK);
        EXPECT_EQ(V_VT(&result), VT_BSTR);
        std::wstring text = V_VT(&result) == VT_BSTR ? TextOf(V_BSTR(&result)) : std::wstring();
        VariantClear(&result);
        return text;
    }

    std::wstring TextThroughSlot(const wchar_t* name) {
        BSTR text = nullptr;
        EXPECT_EQ(CallThroughSlot(name, {&text}), S_OK);
        const runtime::Bstr owned = runtime::Bstr::Attach(text);
        return TextOf(text);
    }

    testing_support::ScratchFolder scratch_;
    std::map<std::wstring, LibraryMethod> methods_;
    IID interfaceId_{};
    runtime::ComPtr<IUnknown> object_;
    runtime::ComPtr<IDispatch> lateBound_;
};

TEST_F(EarlyBoundTest, MergesThroughTheSlotsTheLibraryGives) {
    const std::wstring a = scratch_.Copy(L"a3.pdf").wstring(), b = scratch_.Copy(L"b2.pdf").wstring();
    const std::wstring output = (scratch_ / L"merged.pdf").wstring();
    BSTR list = SysAllocString((a + L";" + b).c_str());
    BSTR out = SysAllocString(output.c_str());
    BSTR password = SysAllocString(L"");
    VARIANT_BOOL merged = 0x1234;
    EXPECT_EQ(CallThroughSlot(L"MergePDFs", {&list, &out, &password, &merged}), S_OK);
    EXPECT_EQ(merged, VARIANT_TRUE);
    EXPECT_EQ(TextOf(list), a + L"," + b);
    EXPECT_EQ(testing_support::PageTexts(output), (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2"}));
    for (BSTR s : {list, out, password}) SysFreeString(s);

    const std::wstring logs = TextThroughSlot(L"GetLogs"), last = TextThroughSlot(L"GetLastError");
    EXPECT_EQ(logs, LateBoundText(L"GetLogs"));
    EXPECT_EQ(last, LateBoundText(L"GetLastError"));
    EXPECT_FALSE(last.empty());
    EXPECT_TRUE(logs.ends_with(last + L"\r\n")) << testing_support::Narrow(logs);
    EXPECT_NE(logs, last + L"\r\n") << "the log of a merge has more than its last line";
}

TEST_F(EarlyBoundTest, AFailedMergeIsReportedThroughTheSlots) {
    const std::wstring a = scratch_.Copy(L"a3.pdf").wstring();
    BSTR list = SysAllocString(a.c_str());
    BSTR out = SysAllocString((scratch_ / L"never.pdf").wstring().c_str());
    BSTR password = SysAllocString(L"");
    VARIANT_BOOL merged = 0x1234;
    EXPECT_EQ(CallThroughSlot(L"MergePDFs", {&list, &out, &password, &merged}), S_OK);
    EXPECT_EQ(merged, VARIANT_FALSE);
    EXPECT_FALSE(fs::exists(scratch_ / L"never.pdf"));
    for (BSTR s : {list, out, password}) SysFreeString(s);

    const std::wstring tooFew = L"Invalid command: Could not find two or more input files.";
    EXPECT_EQ(TextThroughSlot(L"GetLastError"), tooFew);
    EXPECT_EQ(TextThroughSlot(L"GetLogs"), LateBoundText(L"GetLogs"));
    EXPECT_TRUE(TextThroughSlot(L"GetLogs").ends_with(tooFew + L"\r\n"));
}

}  // namespace
