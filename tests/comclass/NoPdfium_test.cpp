// With no pdfium_x86.dll along the search order the merge cannot bind PDFium: the call fails with the
// binding's HRESULT and description, early-bound and late-bound alike, and the log stays as far as it got.
#include <gtest/gtest.h>

#include <filesystem>

#include "ComclassTesting.h"
#include "engine/ModuleState.h"

using namespace comclass_tests;

namespace {

// The HRESULT that both the early-bound and the late-bound call must return when PDFium cannot be
// bound; it is compared as unsigned because HRESULT is a signed type.
constexpr uint32_t BindingFailed = 0xEAEAEA06;

class NoPdfiumTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both checks must hold before each test: a DLL beside the program, or one already loaded
        // into the process, would let the binding succeed, and the failure paths below would never
        // run.
        ASSERT_FALSE(std::filesystem::exists(testing_support::ProgramFolder() / L"pdfium_x86.dll"));
        ASSERT_EQ(GetModuleHandleW(L"pdfium_x86"), nullptr);
        a_ = scratch_.Copy(L"a3.pdf").wstring();
        b_ = scratch_.Copy(L"b2.pdf").wstring();
        object_ = NewFasciler();
    }
    // A semicolon-separated list of the two copies; the merge rewrites the separator to a comma
    // before the binding fails, which the early-bound test checks.
    std::wstring List() const { return a_ + L";" + b_; }

    testing_support::ScratchFolder scratch_;
    std::wstring a_, b_;
    Com<_Fasciler> object_;
};

TEST_F(NoPdfiumTest, EarlyBoundCallFailsWithUnableToLoadDll) {
    BSTR list = SysAllocString(List().c_str());
    BSTR out = SysAllocString((scratch_ / L"out.pdf").c_str());
    VARIANT_BOOL merged = 0x1234;
    // Clears any error object left on the thread, so that what TakeErrorInfo returns afterwards
    // can only come from this call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(object_->MergePDFs(&list, &out, nullptr, &merged)), BindingFailed);
    EXPECT_EQ(merged, 0x1234);  // the result is not set
    EXPECT_EQ(std::wstring(list), a_ + L"," + b_);
    const auto seen = TakeErrorInfo();
    EXPECT_TRUE(seen.present);
    EXPECT_EQ(seen.description, L"Unable to load DLL");
    EXPECT_EQ(seen.source, L"");
    SysFreeString(list);
    SysFreeString(out);

    // The log was reset by the call; what it holds now is what the merge wrote before the binding failed.
    runtime::Bstr logs;
    ASSERT_EQ(object_->GetLogs(logs.Put()), S_OK);
    EXPECT_FALSE(logs.IsNull());
}

TEST_F(NoPdfiumTest, LateBoundCallReportsThroughTheExceptionStructureWhenGivenOne) {
    Com<IDispatch> dispatch = As<IDispatch>(object_, IID_IDispatch);
    for (bool withStructure : {true, false}) {
        SCOPED_TRACE(withStructure ? "with EXCEPINFO" : "without EXCEPINFO");
        VARIANT argument;
        V_VT(&argument) = VT_BSTR;
        V_BSTR(&argument) = SysAllocString(List().c_str());
        // The list is the only positional argument, with no named arguments.
        DISPPARAMS params{&argument, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        exception.bstrSource = nullptr;
        const HRESULT hr = dispatch->Invoke(0x60030000, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                            withStructure ? &exception : nullptr, nullptr);
        // With an EXCEPINFO, the failure comes back as DISP_E_EXCEPTION and the binding HRESULT
        // sits in scode; without one, Invoke returns that HRESULT itself.
        if (withStructure) {
            EXPECT_EQ(hr, DISP_E_EXCEPTION);
            EXPECT_EQ(static_cast<uint32_t>(exception.scode), BindingFailed);
            EXPECT_EQ(exception.wCode, 0);
            ASSERT_NE(exception.bstrDescription, nullptr);
            EXPECT_EQ(std::wstring(exception.bstrDescription), L"Unable to load DLL");
            EXPECT_EQ(SysStringLen(exception.bstrSource), 0u);
            EXPECT_EQ(exception.dwHelpContext, 0u);
            EXPECT_EQ(exception.pfnDeferredFillIn, nullptr);
        } else {
            EXPECT_EQ(static_cast<uint32_t>(hr), BindingFailed);
        }
        EXPECT_EQ(V_VT(&result), VT_EMPTY);
        // Runs on both passes: when the structure was never passed, its fields are still null from
        // the zero-initialisation, and freeing a null BSTR does nothing.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        // Frees the list BSTR that the argument holds.
        VariantClear(&argument);
    }
}

}  // namespace
