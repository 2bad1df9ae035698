// A C++ client of the registered server: creation through COM by ProgID and class identifier, early-bound
// calls through the vtable, and late-bound calls through IDispatch, on real files.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TevraFascilo.h"
#include "runtime/Owners.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder holding fresh copies of three sample PDFs, and a
// single-threaded apartment that SetUp opens and TearDown closes, so a test that writes into a
// copy leaves the samples and the other tests untouched.
class CppClientTest : public ::testing::Test {
protected:
    // This runs once for the suite. SetDllDirectoryW adds the bin folder to the process's DLL
    // search path, so the server's load of PDFium by bare name can succeed.
    static void SetUpTestSuite() {
        // PDFium is found by bare name: the build's bin folder holds it.
        const fs::path bin = testing_support::ProgramFolder().parent_path().parent_path() / L"bin";
        ASSERT_TRUE(fs::exists(bin / L"pdfium_x86.dll"));
        SetDllDirectoryW(bin.c_str());
    }
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        a_ = scratch_.Copy(L"a3.pdf").wstring();
        b_ = scratch_.Copy(L"b2.pdf").wstring();
        c_ = scratch_.Copy(L"c1.pdf").wstring();
    }
    void TearDown() override { CoUninitialize(); }

    testing_support::ScratchFolder scratch_;
    std::wstring a_, b_, c_;
};

// The ProgID must resolve through the registry to CLSID_Fasciler. Asking CoCreateInstance for
// IClassFactory must give E_NOINTERFACE, because the created object does not answer for its
// factory.
TEST_F(CppClientTest, CreatesTheRegisteredServerByProgId) {
    CLSID classId{};
    ASSERT_EQ(CLSIDFromProgID(L"TevraFascilo.Fasciler", &classId), S_OK);
    EXPECT_TRUE(IsEqualCLSID(classId, CLSID_Fasciler));
    runtime::ComPtr<_Fasciler> fasciler;
    ASSERT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID__Fasciler, fasciler.PutVoid()), S_OK);
    // The object comes from the DLL the registry names, not from anything linked into this program.
    EXPECT_NE(GetModuleHandleW(L"TevraFascilo.dll"), nullptr);
    runtime::ComPtr<IClassFactory> factory;
    EXPECT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.PutVoid()),
              E_NOINTERFACE);
}

TEST_F(CppClientTest, MergesThroughTheVtable) {
    runtime::ComPtr<_Fasciler> fasciler;
    ASSERT_EQ(CoCreateInstance(CLSID_Fasciler, nullptr, CLSCTX_INPROC_SERVER, IID__Fasciler, fasciler.PutVoid()),
              S_OK);

    const std::wstring output = (scratch_ / L"merged.pdf").wstring();
    BSTR list = SysAllocString((a_ + L";" + b_).c_str());
    BSTR out = SysAllocString(output.c_str());
    VARIANT_BOOL merged = VARIANT_FALSE;
    ASSERT_EQ(fasciler->MergePDFs(&list, &out, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, VARIANT_TRUE);
    EXPECT_EQ(std::wstring(list), a_ + L"," + b_);
    EXPECT_EQ(testing_support::PageTexts(output), (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2"}));

    // Appending: an empty output.
    BSTR appendList = SysAllocString((c_ + L"|" + b_).c_str());
    BSTR empty = SysAllocString(L"");
    BSTR password = SysAllocString(L"");
    ASSERT_EQ(fasciler->MergePDFs(&appendList, &empty, &password, &merged), S_OK);
    EXPECT_EQ(merged, VARIANT_TRUE);
    EXPECT_EQ(testing_support::PageTexts(c_), (std::vector<std::string>{"C1", "B1", "B2"}));

    // Each merge logs lines ending in CRLF, and the last line of the log must be the text that
    // GetLastError returns.
    BSTR logs = nullptr, last = nullptr;
    ASSERT_EQ(fasciler->GetLogs(&logs), S_OK);
    ASSERT_EQ(fasciler->GetLastError(&last), S_OK);
    ASSERT_NE(logs, nullptr);
    ASSERT_NE(last, nullptr);
    const std::wstring log(logs);
    EXPECT_TRUE(log.ends_with(std::wstring(last) + L"\r\n")) << log;
    // Each string is freed through its variable, so whatever the server wrote back into list and
    // appendList is what gets released.
    for (BSTR s : {list, out, appendList, empty, password, logs, last}) SysFreeString(s);
}

TEST_F(CppClientTest, MergesThroughIDispatchWithTheListWrittenBack) {
    runtime::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(CoCreateInstance(CLSID_Fasciler, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, dispatch.PutVoid()),
              S_OK);
    // The first name is the method and the second is one of its parameters. ids[1] thus gets the
    // DISPID of OutputPDF, which is passed below as a named argument.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"MergePDFs"), const_cast<LPOLESTR>(L"OutputPDF")};
    DISPID ids[2] = {};
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), S_OK);

    const std::wstring output = (scratch_ / L"late.pdf").wstring();
    BSTR list = SysAllocString((b_ + L"|" + a_).c_str());
    // IDispatch takes named arguments first in rgvarg, so args[0] is OutputPDF. The list is the
    // one positional argument and is passed by reference so that the server can write it back.
    VARIANT args[2];
    V_VT(&args[0]) = VT_BSTR;  // the named OutputPDF
    V_BSTR(&args[0]) = SysAllocString(output.c_str());
    V_VT(&args[1]) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&args[1]) = &list;
    DISPID named[] = {ids[1]};
    // Two arguments, one of them named, listed in the same order as the named entries.
    DISPPARAMS params{args, named, 2, 1};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    ASSERT_EQ(dispatch->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception,
                               nullptr),
              S_OK);
    EXPECT_EQ(V_VT(&result), VT_BOOL);
    EXPECT_EQ(V_BOOL(&result), VARIANT_TRUE);
    EXPECT_EQ(std::wstring(list), b_ + L"," + a_);
    EXPECT_EQ(testing_support::PageTexts(output), (std::vector<std::string>{"B1", "B2", "A1", "A2", "A3"}));
    // VariantClear frees only the output string. The list was merely referenced by args[1], so it
    // is freed on its own.
    VariantClear(&args[0]);
    SysFreeString(list);
}

}  // namespace
