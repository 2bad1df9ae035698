// The forms layer under a real message loop: a watcher thread plays the user while the test thread is inside
// the modal show.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/CommandButton.h"
#include "runtime/Form.h"
#include "runtime/Image.h"
#include "runtime/Label.h"
#include "tests/runtime/FormWatcher.h"

using namespace form_watcher;
using runtime::ControlKind;

namespace {

// The watchers find the form window by this caption, and an error report's message box is found by
// it as well.
constexpr wchar_t Caption[] = L"Form under test";

// Every control gets left 10 and a 120 by 22 size, so controls differ only by kind, name, top and
// text.
runtime::ControlDesign Control(ControlKind kind, const wchar_t* name, int top, const wchar_t* text) {
    runtime::ControlDesign control;
    control.kind = kind;
    control.name = name;
    control.left = 10, control.top = top, control.width = 120, control.height = 22;
    control.text = text;
    return control;
}

// Design order matters: controls[0] is the "Text" label, which the auto-size test edits, and OK is
// the default and Cancel the cancel button that Enter and Escape reach.
runtime::FormDesign SmallDesign() {
    runtime::FormDesign design;
    design.caption = Caption;
    design.clientWidth = 240, design.clientHeight = 160;
    auto ok = Control(ControlKind::CommandButton, L"OkButton", 100, L"OK");
    ok.isDefault = true;
    auto cancel = Control(ControlKind::CommandButton, L"CancelButton", 128, L"Cancel");
    cancel.isCancel = true;
    auto picture = Control(ControlKind::Image, L"Picture", 70, L"");
    // Paints the whole area it is handed black through the dc it is given.
    picture.picture = [](HDC dc, const RECT& area) {
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    };
    design.controls = {Control(ControlKind::Label, L"Text", 10, L"design text"),
                       Control(ControlKind::Label, L"Other", 40, L"other design text"), picture, ok, cancel};
    return design;
}

// A form with the small design whose every click is recorded by control name.
struct RecordingForm {
    runtime::Form form;
    // Click handlers run on the test thread inside the modal loop while the watcher polls
    // ClickCount, so both sides take the lock.
    std::mutex lock;
    std::vector<std::wstring> clicks;

    RecordingForm() {
        form.LoadDesign(SmallDesign());
        for (const wchar_t* name : {L"Text", L"Other", L"Picture", L"OkButton", L"CancelButton"}) {
            // Fetching through the FormControl base lets one loop give labels, the image and both
            // buttons the same recording handler; the names are literals, so capturing the pointer
            // stays valid.
            auto control = form.Control<runtime::FormControl>(name);
            control->Click = [this, name] {
                std::lock_guard guard(lock);
                clicks.push_back(name);
            };
        }
    }
    size_t ClickCount() {
        std::lock_guard guard(lock);
        return clicks.size();
    }
};

}  // namespace

TEST(Form, LoadRaisesTheLoadEventEachTimeAndStartsFromTheDesignTexts) {
    runtime::Form form;
    form.LoadDesign(SmallDesign());
    auto text = form.Control<runtime::Label>(L"Text");
    auto other = form.Control<runtime::Label>(L"Other");
    int loads = 0;
    form.LoadEvent = [&] { text->SetCaption(L"load " + std::to_wstring(++loads)); };

    form.Load();
    form.Load();  // already loaded: no second load event
    ASSERT_TRUE(form.IsLoaded());
    EXPECT_FALSE(form.IsDisplayed());
    EXPECT_EQ(loads, 1);
    // The load event runs after the design texts are set, so its caption is the one shown.
    EXPECT_EQ(TextOf(text->Window()), L"load 1");
    other->SetCaption(L"changed by code");
    EXPECT_EQ(TextOf(other->Window()), L"changed by code");

    form.Unload();
    EXPECT_FALSE(form.IsLoaded());
    // Unload destroys the windows, leaving Window() null, while the control objects are kept.
    EXPECT_EQ(text->Window(), nullptr);
    EXPECT_EQ(form.Control<runtime::Label>(L"Text"), text);  // the object and its controls stay

    form.Load();
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(TextOf(text->Window()), L"load 2");
    // A new load starts again from the design text, dropping the caption code set before the
    // unload, both in the property and in the window.
    EXPECT_EQ(other->Caption(), L"other design text");
    EXPECT_EQ(TextOf(other->Window()), L"other design text");
    form.Unload();
}

TEST(Form, ControlsAreFoundByNameAndKindAndTheDesignLoadsOnce) {
    runtime::Form form;
    form.LoadDesign(SmallDesign());
    EXPECT_NE(form.Control<runtime::Image>(L"Picture"), nullptr);
    EXPECT_NE(form.Control<runtime::CommandButton>(L"OkButton"), nullptr);
    // Asking for an existing name with the wrong kind raises just as an unknown name does.
    EXPECT_THROW(form.Control<runtime::Label>(L"Picture"), runtime::RuntimeError);
    EXPECT_THROW(form.Control<runtime::Label>(L"NoSuchControl"), runtime::RuntimeError);
    // A second LoadDesign on the same form raises.
    EXPECT_THROW(form.LoadDesign(SmallDesign()), runtime::RuntimeError);
}

TEST(Form, EveryControlRaisesItsOwnClick) {
    RecordingForm recording;
    // The order differs from the design order, so the equality check afterwards shows both that
    // each control raised its own handler and the sequence they came in.
    const std::vector<std::wstring> order = {L"Picture", L"Text", L"OkButton", L"Other", L"CancelButton"};
    std::vector<std::wstring> missed;
    bool stillShown = false;
    Watcher watcher([&] {
        HWND window = WaitForWindow(runtime::Form::WindowClassName, Caption);
        if (!window) return;
        for (const auto& name : order) {
            HWND control = recording.form.Control<runtime::FormControl>(name)->Window();
            size_t before = recording.ClickCount();
            // The two command buttons get BM_CLICK; the labels and the image get a posted mouse
            // down and up at their centre.
            if (recording.form.Control<runtime::CommandButton>(L"OkButton")->Window() == control ||
                recording.form.Control<runtime::CommandButton>(L"CancelButton")->Window() == control)
                PressButton(control);
            else
                Click(control);
            // Each click is awaited for up to five seconds before the next is sent, so each event
            // is seen on its own; a miss is recorded, not asserted, on this thread.
            if (!WaitUntil([&] { return recording.ClickCount() > before; }, 5000)) missed.push_back(name);
        }
        // Visibility is read before WM_CLOSE is posted, so it reflects only the effect of the
        // clicks.
        stillShown = IsWindowVisible(window);
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    // Blocks the test thread in the modal loop until the watcher's WM_CLOSE ends the show.
    recording.form.ShowModal();
    watcher.Join();
    EXPECT_TRUE(missed.empty()) << "no click event from " << missed.size() << " control(s)";
    EXPECT_EQ(recording.clicks, order);
    EXPECT_TRUE(stillShown) << "a click handler that does nothing must leave the form displayed";
    // Closing the window also unloads the form.
    EXPECT_FALSE(recording.form.IsLoaded());
}

TEST(Form, EnterAndEscapeClickTheDefaultAndCancelButtons) {
    struct Case {
        WPARAM key;
        const wchar_t* button;
    };
    for (const Case& c : {Case{VK_RETURN, L"OkButton"}, Case{VK_ESCAPE, L"CancelButton"}}) {
        SCOPED_TRACE(c.button);
        RecordingForm recording;
        Watcher watcher([&] {
            HWND window = WaitForWindow(runtime::Form::WindowClassName, Caption);
            if (!window) return;
            // The default button has the focus when the form is shown; keys go to the focused window.
            HWND focused = recording.form.Control<runtime::CommandButton>(L"OkButton")->Window();
            PostMessageW(focused, WM_KEYDOWN, c.key, 1);
            // For WM_KEYUP this lParam sets a repeat count of 1 and the previous-state and
            // transition bits.
            PostMessageW(focused, WM_KEYUP, c.key, 0xC0000001);
            // The wait's result is ignored; a missing or wrong click shows up in the comparison
            // after the show.
            WaitUntil([&] { return recording.ClickCount() > 0; }, 5000);
            PostMessageW(window, WM_CLOSE, 0, 0);
        });
        recording.form.ShowModal();
        watcher.Join();
        EXPECT_EQ(recording.clicks, std::vector<std::wstring>{c.button});
    }
}

TEST(Form, TheCloseBoxEndsTheShowAndAnotherShowLoadsAgain) {
    runtime::Form form;
    form.LoadDesign(SmallDesign());
    int loads = 0;
    form.LoadEvent = [&] { ++loads; };
    // Run twice: each show must load again, so the load count equals the show number, and the
    // close box must destroy the window and unload.
    for (int show = 1; show <= 2; ++show) {
        HWND seen = nullptr;
        Watcher watcher([&] {
            seen = WaitForWindow(runtime::Form::WindowClassName, Caption);
            if (seen) PostMessageW(seen, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        form.ShowModal();
        watcher.Join();
        ASSERT_NE(seen, nullptr);
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_FALSE(form.IsLoaded());
        EXPECT_EQ(loads, show);
    }
}

TEST(Form, AModalShowOfADisplayedFormRaises400AndLeavesItDisplayed) {
    runtime::Form form;
    form.LoadDesign(SmallDesign());
    std::optional<runtime::RuntimeError> raised;
    bool displayedAfter = false;
    // The handler runs inside the first show's modal loop, so this second ShowModal meets a form
    // that is displayed.
    form.Control<runtime::Label>(L"Text")->Click = [&] {
        try {
            form.ShowModal();
        } catch (const runtime::RuntimeError& error) {
            raised = error;
        }
        displayedAfter = form.IsDisplayed();
    };
    Watcher watcher([&] {
        HWND window = WaitForWindow(runtime::Form::WindowClassName, Caption);
        if (!window) return;
        Click(form.Control<runtime::Label>(L"Text")->Window());
        // The form is closed only after the handler has recorded what it saw.
        WaitUntil([&] { return displayedAfter; }, 5000);
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    form.ShowModal();
    watcher.Join();
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->kind(), runtime::RuntimeError::Kind::Number);
    EXPECT_EQ(raised->value(), 400);
    EXPECT_EQ(raised->description(), L"Form already displayed; can't show modally");
    EXPECT_TRUE(displayedAfter);
    EXPECT_FALSE(form.IsLoaded());
}

TEST(Form, AnErrorLeavingAHandlerIsShownToTheUserAndTheFormStays) {
    runtime::Form form;
    form.LoadDesign(SmallDesign());
    form.Control<runtime::Label>(L"Text")->Click = [] {
        throw runtime::RuntimeError::FromNumber(5, L"Invalid procedure call or argument");
    };
    std::vector<std::wstring> boxTexts;
    bool formShownAfter = false;
    Watcher watcher([&] {
        HWND window = WaitForWindow(runtime::Form::WindowClassName, Caption);
        if (!window) return;
        Click(form.Control<runtime::Label>(L"Text")->Window());
        // The report is a message box with the form's caption.
        HWND box = WaitForWindow(L"#32770", Caption);
        if (box) {
            boxTexts = ChildTexts(box);
            // Dismissing with IDOK and waiting for the box to go means the form's visibility is
            // read after the report is over.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            WaitGone(box);
        }
        formShownAfter = IsWindowVisible(window);
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    form.ShowModal();
    watcher.Join();
    EXPECT_NE(std::find(boxTexts.begin(), boxTexts.end(), L"Run-time error '5':\n\nInvalid procedure call or argument"),
              boxTexts.end());
    EXPECT_TRUE(formShownAfter);
}

TEST(Form, AQuitRequestEndsTheShowAndIsPassedOn) {
    runtime::Form form;
    form.LoadDesign(SmallDesign());
    // PostQuitMessage from a handler puts WM_QUIT in the test thread's queue while the modal loop
    // is running.
    form.Control<runtime::Label>(L"Text")->Click = [] { PostQuitMessage(7); };
    Watcher watcher([&] {
        if (WaitForWindow(runtime::Form::WindowClassName, Caption))
            Click(form.Control<runtime::Label>(L"Text")->Window());
    });
    form.ShowModal();
    watcher.Join();
    EXPECT_FALSE(form.IsLoaded());
    MSG message{};
    // The show must end and leave WM_QUIT with exit code 7 in the queue; removing it here keeps it
    // from ending a later loop.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(Form, AnAutoSizedLabelIsAsWideAsItsCaption) {
    runtime::FormDesign design = SmallDesign();
    // The design width of 200 must give way to the width of the caption when autoSize is set.
    design.controls[0].autoSize = true;
    design.controls[0].width = 200;
    design.controls[0].text = L"Hi";
    runtime::Form form;
    form.LoadDesign(design);
    auto label = form.Control<runtime::Label>(L"Text");
    auto width = [&] {
        RECT frame;
        GetWindowRect(label->Window(), &frame);
        return frame.right - frame.left;
    };
    form.Load();
    int shortWidth = width();
    EXPECT_GT(shortWidth, 0);
    // "Hi" measures well under 40 pixels, so the design width was not used.
    EXPECT_LT(shortWidth, 40);
    label->SetCaption(L"a much longer caption than before");
    // Setting a longer caption on a loaded label resizes it right away.
    EXPECT_GT(width(), 3 * shortWidth);
    form.Unload();
}

namespace {

// The class whose windows the hook below refuses to create, on the thread that installed it.
const wchar_t* RefusedClass = nullptr;

// A CBT hook sees each window about to be created on this thread; returning nonzero for
// HCBT_CREATEWND makes that creation fail.
LRESULT CALLBACK RefuseWindowsOfOneClass(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && RefusedClass) {
        wchar_t name[64] = {};
        GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64);
        if (lstrcmpiW(name, RefusedClass) == 0) {
            // Clearing the last error makes the failed create leave no error code for the load to
            // report.
            SetLastError(ERROR_SUCCESS);
            return 1;  // creation fails with no error code of its own
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// Windows may refuse a window without leaving an error code; the load must still fail, and with a failure code:
// an HRESULT made from "no code" reads as success, and About would report a box it never showed.
TEST(Form, AWindowRefusedWithoutAnErrorCodeFailsTheLoad) {
    // The deleter unhooks when the test ends, including when ASSERT_NE returns early.
    struct Unhook {
        void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
    };
    const std::unique_ptr<std::remove_pointer_t<HHOOK>, Unhook> hook(
        SetWindowsHookExW(WH_CBT, &RefuseWindowsOfOneClass, nullptr, GetCurrentThreadId()));
    ASSERT_NE(hook, nullptr);
    // Refusing the form's own class, then the Button and Static classes, makes the load fail at a
    // different window each time.
    for (const wchar_t* refused : {runtime::Form::WindowClassName, L"Button", L"Static"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(refused)));
        RefusedClass = refused;
        runtime::Form form;
        form.LoadDesign(SmallDesign());
        bool raised = false;
        try {
            form.Load();
        } catch (const runtime::RuntimeError& error) {
            raised = true;
            EXPECT_EQ(error.kind(), runtime::RuntimeError::Kind::HResult);
            EXPECT_TRUE(FAILED(error.value())) << std::hex << error.value();
        }
        EXPECT_TRUE(raised);
        EXPECT_FALSE(form.IsLoaded());
    }
    // Cleared before the hook is removed at scope end, so until then the hook passes every
    // creation on.
    RefusedClass = nullptr;
}
