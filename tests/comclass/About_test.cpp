// The About box reached through the Fasciler object, early-bound and late-bound, while a watcher thread reads
// and clicks the box the way a user would. The box is process-wide and the tests run in file order: the first
// one creates it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ComclassTesting.h"
#include "about/AboutMeInstance.h"
#include "about/ShellExecuteW.h"
#include "tests/runtime/FormWatcher.h"

using namespace comclass_tests;
using namespace form_watcher;

namespace {

// The low word of the HRESULT, 0x190, is 400, the error number in the test names.
constexpr DISPID AboutId = 0x60030003;
constexpr HRESULT FormAlreadyDisplayed = static_cast<HRESULT>(0x800A0190);
constexpr wchar_t FormAlreadyDisplayedText[] = L"Form already displayed; can't show modally";
constexpr wchar_t BoxCaption[] = L"About TevraFascilo";
constexpr wchar_t VersionLine[] = L"Version : 1.0.0.8";

// The watcher treats a null result as the box never having appeared.
HWND WaitForBox() { return WaitForWindow(runtime::Form::WindowClassName, BoxCaption); }

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A window that still answers within the time, rather than one stuck in a call that never returns.
bool Responds(HWND window) {
    // SMTO_ABORTIFHUNG returns at once for a hung window. A zero result means hung or timed out.
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
}

// Locale 0 and no named arguments. Callers that pass no arguments get an empty DISPPARAMS.
HRESULT InvokeAbout(IDispatch* dispatch, EXCEPINFO* exception, VARIANT* result = nullptr,
                    DISPPARAMS* arguments = nullptr) {
    DISPPARAMS none{};
    return dispatch->Invoke(AboutId, IID_NULL, 0, DISPATCH_METHOD, arguments ? arguments : &none, result, exception,
                            nullptr);
}

// The two roads a client takes to About.
enum class Road { Vtable, Dispatch };

const char* NameOf(Road road) { return road == Road::Vtable ? "through the vtable" : "through IDispatch::Invoke"; }

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        object_ = NewFasciler();
        dispatch_ = As<IDispatch>(object_, IID_IDispatch);
    }
    // Either road must return S_OK and, through Invoke, leave the result VARIANT empty.
    HRESULT CallAbout(Road road) {
        if (road == Road::Vtable) return object_->About();
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        const HRESULT hr = InvokeAbout(dispatch_.Get(), &exception, &result);
        EXPECT_EQ(V_VT(&result), VT_EMPTY) << "About has no result";
        VariantClear(&result);
        return hr;
    }

    Com<_Fasciler> object_;
    Com<IDispatch> dispatch_;
};

// About runs modally on the test thread and returns only once the box closes. The watcher thread
// therefore does the reading and clicking, and falls back to WM_CLOSE so that About returns and
// Join cannot hang.
TEST_F(AboutTest, AboutShowsTheBoxWhichSurvivesALinkClickAndEndsWithClose) {
    ASSERT_FALSE(about::AboutMeInstance) << "this test must run first in its process";
    HWND seen = nullptr;
    std::vector<std::wstring> texts;
    bool linkReachedTheShell = false;
    bool openAndAnsweringAfterLink = false;
    Watcher watcher([&] {
        seen = WaitForBox();
        if (!seen) return;
        texts = ChildTexts(seen);
        // Under Wine with no program for web pages the shell opens nothing; the box must stay and respond.
        if (HWND link = ChildWithText(seen, L"Prebuilt PDFium libraries")) {
            Click(link);
            // This waits up to five seconds for about::ShellExecuteW to report itself bound, the
            // sign that the click reached it.
            linkReachedTheShell = WaitUntil([] { return about::ShellExecuteW.IsBound(); }, 5000);
            // This gives the box time to react to the shell before it is checked as visible and
            // responding.
            Sleep(300);
            openAndAnsweringAfterLink = IsWindowVisible(seen) && Responds(seen);
        }
        if (HWND close = ChildWithText(seen, L"Close")) PressButton(close);
        if (!WaitGone(seen, 5000)) PostMessageW(seen, WM_CLOSE, 0, 0);
    });
    const HRESULT hr = object_->About();
    watcher.Join();

    EXPECT_EQ(hr, S_OK);
    ASSERT_NE(seen, nullptr) << "the box never appeared";
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_TRUE(Contains(texts, VersionLine));
    EXPECT_TRUE(Contains(texts, L"Close"));
    EXPECT_TRUE(linkReachedTheShell) << "the link click did not reach ShellExecuteW";
    EXPECT_TRUE(openAndAnsweringAfterLink);
    // The process-wide instance outlives the box but is no longer loaded, which the next test
    // relies on.
    ASSERT_TRUE(about::AboutMeInstance) << "the object is kept after the box closes";
    EXPECT_FALSE(about::AboutMeInstance->IsLoaded());
}

// About takes no parameter, so an argument given to it is ignored, as for every member without parameters.
TEST_F(AboutTest, ALaterAboutThroughInvokeShowsTheSameObjectAgainAndIgnoresAnArgument) {
    // This relies on the first test having left the instance in place.
    ASSERT_TRUE(about::AboutMeInstance);
    about::AboutMe* first = about::AboutMeInstance.Get();
    HWND seen = nullptr;
    std::vector<std::wstring> texts;
    Watcher watcher([&] {
        seen = WaitForBox();
        if (!seen) return;
        texts = ChildTexts(seen);
        if (HWND close = ChildWithText(seen, L"Close")) PressButton(close);
        if (!WaitGone(seen, 5000)) PostMessageW(seen, WM_CLOSE, 0, 0);
    });
    // A second object of the class shows the one process-wide box.
    Com<_Fasciler> other = NewFasciler();
    Com<IDispatch> otherDispatch = As<IDispatch>(other, IID_IDispatch);
    EXCEPINFO exception{};
    VARIANT surplus;
    V_VT(&surplus) = VT_I4;
    V_I4(&surplus) = 1;
    // One positional VT_I4 argument and no named ones.
    DISPPARAMS oneArgument{&surplus, nullptr, 1, 0};
    const HRESULT hr = InvokeAbout(otherDispatch.Get(), &exception, nullptr, &oneArgument);
    watcher.Join();

    EXPECT_EQ(hr, S_OK);
    // A null description means Invoke filled in no exception for the ignored argument.
    EXPECT_EQ(exception.bstrDescription, nullptr);
    ASSERT_NE(seen, nullptr) << "the box did not appear again";
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_TRUE(Contains(texts, VersionLine));
    // The same pointer shows that the object is reused, not created anew.
    EXPECT_EQ(about::AboutMeInstance.Get(), first);
}

// What a nested About saw, recorded on the test thread inside the box's modal loop.
struct NestedOutcome {
    HRESULT vtable = S_OK;
    ErrorInfoSeen vtableInfo;
    HRESULT invoke = S_OK;
    EXCEPINFO exception{};
    HRESULT invokeWithoutExcepinfo = S_OK;
    bool boxStillDisplayed = false;
};

TEST_F(AboutTest, ANestedAboutWhileTheBoxIsDisplayedFailsWith400AndTheFirstCallStillReturns) {
    for (Road outer : {Road::Vtable, Road::Dispatch}) {
        SCOPED_TRACE(NameOf(outer));
        NestedOutcome nested;
        // These are seeded with E_UNEXPECTED, so if the nested calls never ran, the checks below
        // fail instead of seeing S_OK.
        nested.vtable = nested.invoke = nested.invokeWithoutExcepinfo = E_UNEXPECTED;
        ClientWindow client([&] {
            // Clearing the thread's error information means TakeErrorInfo sees only what the
            // nested vtable call set.
            SetErrorInfo(0, nullptr);
            nested.vtable = object_->About();
            nested.vtableInfo = TakeErrorInfo();
            nested.invoke = InvokeAbout(dispatch_.Get(), &nested.exception);
            nested.invokeWithoutExcepinfo = InvokeAbout(dispatch_.Get(), nullptr);
            nested.boxStillDisplayed = about::AboutMeInstance->IsDisplayed();
        });
        ASSERT_TRUE(client.ok());
        HWND seen = nullptr;
        Watcher watcher([&] {
            seen = WaitForBox();
            if (!seen) return;
            client.Call();  // runs on the test thread, inside the modal loop
            if (HWND close = ChildWithText(seen, L"Close")) PressButton(close);
            if (!WaitGone(seen, 5000)) PostMessageW(seen, WM_CLOSE, 0, 0);
        });
        // The outer call blocks in the modal loop until the watcher closes the box, and the nested
        // calls run during that time.
        const HRESULT hr = CallAbout(outer);
        watcher.Join();

        EXPECT_EQ(hr, S_OK) << "the first call returns normally once the box is closed";
        ASSERT_NE(seen, nullptr);
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_TRUE(nested.boxStillDisplayed);

        EXPECT_EQ(nested.vtable, FormAlreadyDisplayed);
        EXPECT_TRUE(nested.vtableInfo.present) << "no error information for the failed call";
        EXPECT_EQ(nested.vtableInfo.description, FormAlreadyDisplayedText);

        EXPECT_EQ(nested.invoke, DISP_E_EXCEPTION);
        EXPECT_EQ(nested.exception.scode, FormAlreadyDisplayed);
        // The error travels in scode, so wCode stays zero.
        EXPECT_EQ(nested.exception.wCode, 0);
        ASSERT_NE(nested.exception.bstrDescription, nullptr);
        EXPECT_EQ(std::wstring(nested.exception.bstrDescription), FormAlreadyDisplayedText);
        // The strings that Invoke put into the EXCEPINFO belong to the caller, who must free them.
        SysFreeString(nested.exception.bstrSource);
        SysFreeString(nested.exception.bstrDescription);
        SysFreeString(nested.exception.bstrHelpFile);

        EXPECT_EQ(nested.invokeWithoutExcepinfo, FormAlreadyDisplayed);
    }
}

}  // namespace
