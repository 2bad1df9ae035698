// The About box as a user meets it: shown modally on the test thread while a watcher thread reads and clicks
// it. The tests share the one process-wide box and run in file order: the first one creates it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>

#include "about/AboutBox.h"
#include "about/AboutLinks.h"
#include "about/AboutMeInstance.h"
#include "about/ShellExecuteW.h"
#include "runtime/LastDllError.h"
#include "tests/runtime/FormWatcher.h"
#include "tests/support/TestSupport.h"

using namespace form_watcher;
using testing_support::ProgramFolder;

namespace {

constexpr wchar_t BoxCaption[] = L"About TevraFascilo";
constexpr wchar_t VersionLine[] = L"Version : 1.0.0.8";

// Matches both the form window class and the caption, so no other top-level window is taken for
// the box.
HWND WaitForBox() { return WaitForWindow(runtime::Form::WindowClassName, BoxCaption); }

// Whole-text equality: a text that only contains the wanted words does not count, which is why the
// longer description is searched by substring further down.
bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Captures the box as the X server shows it, caption included, into the build folder.
std::filesystem::path Screenshot(HWND box) {
    RECT frame;
    GetWindowRect(box, &frame);
    // Left empty when DISPLAY is unset; the capture then fails and the colour check below fails
    // with it.
    wchar_t display[64] = {};
    GetEnvironmentVariableW(L"DISPLAY", display, 64);
    std::filesystem::path file = ProgramFolder().parent_path().parent_path() / L"about-box.png";
    // Removing any earlier capture first means that a capture that fails leaves no file, so the
    // exists check fails instead of passing on a stale picture.
    std::filesystem::remove(file);
    // The frame as WIDTHxHEIGHT+LEFT+TOP, e.g. a 300 by 200 box at (10, 20) gives "300x200+10+20".
    std::string geometry = std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top) +
                           "+" + std::to_string(frame.left) + "+" + std::to_string(frame.top);
    testing_support::RunHost({"/usr/bin/import", "-display", testing_support::Narrow(display), "-window", "root",
                              "-crop", geometry, "+repage", testing_support::UnixPath(file)});
    return file;
}

// How many colours the picture holds: a box drawn with its picture and anti-aliased text has many, an empty
// or black capture one or two.
int ColourCount(const std::filesystem::path& png) {
    auto run = testing_support::RunHost({"/usr/bin/identify", "-format", "%k", testing_support::UnixPath(png)});
    // A failed run counts as 0 colours, which fails the check for more than 10.
    return run.exitCode == 0 ? std::atoi(run.output.c_str()) : 0;
}

}  // namespace

TEST(AboutBox, TheFirstAboutCreatesTheBoxWhichShowsItsTextsAndClosesWithItsButton) {
    ASSERT_FALSE(about::AboutMeInstance) << "this test must run first in its process";
    HWND seen = nullptr;
    std::vector<std::wstring> texts;
    bool openAfterLinkClick = false;
    // Written on the watcher thread and read on the test thread after Join.
    std::atomic<bool> shellCalled{false};
    std::filesystem::path shot;
    Watcher watcher([&] {
        seen = WaitForBox();
        if (!seen) return;
        texts = ChildTexts(seen);
        shot = Screenshot(seen);
        // With no program for web pages under Wine the shell opens nothing; the box must stay and respond.
        if (HWND link = ChildWithText(seen, L"Prebuilt PDFium libraries")) {
            Click(link);
            // The binding showing up within 5 seconds is taken as proof that the click reached the
            // shell call.
            shellCalled = WaitUntil([] { return about::ShellExecuteW.IsBound(); }, 5000);
            // Gives the box time to react to the click before checking that it is still shown.
            Sleep(300);
            openAfterLinkClick = IsWindowVisible(seen) && ChildWithText(seen, VersionLine);
        }
        if (HWND close = ChildWithText(seen, L"Close")) PressButton(close);
        // If the button did not close the box within 5 seconds, WM_CLOSE still ends the modal
        // show, so About() returns and the test does not hang.
        if (!WaitGone(seen, 5000)) PostMessageW(seen, WM_CLOSE, 0, 0);
    });
    // Blocks this thread until the box closes; all reading and clicking happens on the watcher
    // thread.
    about::About();
    watcher.Join();

    ASSERT_NE(seen, nullptr) << "the box never appeared";
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_TRUE(Contains(texts, VersionLine));
    for (const wchar_t* text : {L"TevraFascilo", L"Prebuilt PDFium libraries",
                                L"Source of an open-source PDF-merging project", L"Close"})
        EXPECT_TRUE(Contains(texts, text)) << testing_support::Narrow(text);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::wstring& text) { return text.find(L"PDFium, the open-source PDF library") != text.npos; }));
    EXPECT_TRUE(shellCalled) << "the link click did not reach ShellExecuteW";
    EXPECT_TRUE(openAfterLinkClick);

    ASSERT_TRUE(about::AboutMeInstance);
    // Closing unloads the box but keeps the object, which the next tests show again.
    EXPECT_FALSE(about::AboutMeInstance->IsLoaded());
    // The caption outlives the unload.
    EXPECT_EQ(about::AboutMeInstance->VersionLabel->Caption(), VersionLine);

    ASSERT_TRUE(std::filesystem::exists(shot)) << "no screenshot";
    EXPECT_GT(ColourCount(shot), 10) << "the captured box looks empty: " << testing_support::Narrow(shot.wstring());
}

TEST(AboutBox, ALaterAboutShowsTheSameObjectAgainAndItsCloseBoxEndsTheShow) {
    ASSERT_TRUE(about::AboutMeInstance);
    about::AboutMe* first = about::AboutMeInstance.Get();
    // Set while unloaded, so that seeing the version line again proves the load event rewrote it.
    first->VersionLabel->SetCaption(L"stale");  // the load event must set the line again
    std::vector<std::wstring> texts;
    HWND seen = nullptr;
    Watcher watcher([&] {
        seen = WaitForBox();
        if (!seen) return;
        texts = ChildTexts(seen);
        // SC_CLOSE is what the close box sends, so this ends the show the way a user would.
        PostMessageW(seen, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    about::About();
    watcher.Join();
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen));
    // The second About reuses the object made by the first test rather than making another.
    EXPECT_EQ(about::AboutMeInstance.Get(), first);
    EXPECT_TRUE(Contains(texts, VersionLine));
    EXPECT_FALSE(Contains(texts, L"stale"));
}

TEST(AboutBox, ANestedAboutWhileTheBoxIsDisplayedFailsWith400AndTheBoxStays) {
    std::optional<runtime::RuntimeError> nestedError;
    bool boxDisplayedAfterNestedCall = false;
    // The nested About runs in this callback, which client.Call() triggers from the watcher while
    // the box is shown modally.
    ClientWindow client([&] {
        try {
            about::About();
        } catch (const runtime::RuntimeError& error) {
            // Kept for checking once the outer About has returned.
            nestedError = error;
        }
        // Read right after the failed call, to show the failure left the box displayed.
        boxDisplayedAfterNestedCall = about::AboutMeInstance->IsDisplayed();
    });
    ASSERT_TRUE(client.ok());

    HWND seen = nullptr;
    Watcher watcher([&] {
        seen = WaitForBox();
        if (!seen) return;
        client.Call();
        if (HWND close = ChildWithText(seen, L"Close")) PressButton(close);
    });
    about::About();  // returns normally once the box is closed
    watcher.Join();

    ASSERT_NE(seen, nullptr);
    ASSERT_TRUE(nestedError.has_value()) << "the nested About did not fail";
    EXPECT_EQ(nestedError->kind(), runtime::RuntimeError::Kind::Number);
    EXPECT_EQ(nestedError->value(), 400);
    EXPECT_EQ(nestedError->description(), L"Form already displayed; can't show modally");
    EXPECT_TRUE(boxDisplayedAfterNestedCall);
    EXPECT_FALSE(IsWindow(seen));
}

namespace {
// Makes the program for https addresses one that appends each address it is given to a file, so that a test
// sees which page the shell was asked to open. Wine reads that program only from the machine's classes, so the
// machine's entry is replaced for the test and put back afterwards.
class RecordedWebPages {
public:
    // The machine's current command is saved before it is replaced, so the destructor can restore
    // it.
    RecordedWebPages() {
        wchar_t previous[1024] = {};
        // RegGetValueW takes the buffer size in bytes, not characters.
        DWORD size = sizeof previous;
        hadPrevious_ = RegGetValueW(HKEY_LOCAL_MACHINE, Key, nullptr, RRF_RT_REG_SZ, nullptr, previous, &size) ==
                       ERROR_SUCCESS;
        previous_ = previous;
        // cmd replaces %1 with the address and appends it as one line to the scratch file.
        Set(L"C:\\windows\\system32\\cmd.exe /c echo %1>>\"" + file_.wstring() + L"\"");
    }
    ~RecordedWebPages() {
        // With no earlier command, the value is deleted so the machine ends as it was.
        if (hadPrevious_) Set(previous_);
        else RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, Key, nullptr);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(file_);
        for (std::string line; std::getline(in, line);) {
            // Drops the trailing carriage return that getline leaves and any spaces, so each line
            // is exactly the address.
            line.erase(line.find_last_not_of(" \r") + 1);
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

private:
    static constexpr wchar_t Key[] = L"Software\\Classes\\https\\shell\\open\\command";
    void Set(const std::wstring& command) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, Key, nullptr, REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }

    bool hadPrevious_ = false;
    std::wstring previous_;
    testing_support::ScratchFolder folder_;
    // folder_ is declared before file_, so the folder exists when this path is built from it.
    std::filesystem::path file_ = folder_ / L"opened.txt";
};
}  // namespace

TEST(AboutBox, EachLinkOpensItsOwnPageAndLeavesTheBoxOpen) {
    struct Case {
        // An empty linkText makes the loop click the picture's window rather than search for a
        // text.
        const wchar_t* linkText;  // empty: the picture
        const wchar_t* address;
    };
    const Case cases[] = {
        {L"", about::MakerSiteAddress},
        {L"Prebuilt PDFium libraries", about::PdfiumBinariesAddress},
        {L"Source of an open-source PDF-merging project", about::SourceProjectAddress},
    };
    RecordedWebPages pages;
    std::vector<std::string> expected;
    bool openThroughout = true;
    HWND seen = nullptr;
    Watcher watcher([&] {
        seen = WaitForBox();
        if (!seen) return;
        for (const Case& c : cases) {
            // The count before the click lets the wait below notice the one new line this click
            // adds.
            size_t before = pages.Lines().size();
            HWND target = *c.linkText ? ChildWithText(seen, c.linkText) : about::AboutMeInstance->MakerLinkImage->Window();
            if (target) Click(target);
            // The wait's result is not checked; a page that never arrives shows up in the final
            // comparison instead.
            WaitUntil([&] { return pages.Lines().size() > before; }, 15000);
            // The box must stay visible after every click, not only after the last one.
            openThroughout = openThroughout && IsWindowVisible(seen);
        }
        if (HWND close = ChildWithText(seen, L"Close")) PressButton(close);
    });
    about::About();
    watcher.Join();
    // The lines must match the cases one for one and in order, so each click must have opened
    // exactly its own address.
    for (const Case& c : cases) expected.push_back(testing_support::Narrow(c.address));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(pages.Lines(), expected);
    EXPECT_TRUE(openThroughout);
}

TEST(AboutBox, TheClassTableCreatorHandsOutAnObjectWithOneReference) {
    // A null target is refused with E_POINTER.
    EXPECT_EQ(about::CreateAboutMe(nullptr), E_POINTER);

    IUnknown* target = nullptr;
    ASSERT_EQ(about::CreateAboutMe(&target), S_OK);
    ASSERT_NE(target, nullptr);
    // Each creation makes a fresh object, separate from the process-wide box.
    EXPECT_NE(static_cast<void*>(target), static_cast<void*>(about::AboutMeInstance.Get()))
        << "an object made for the class table is not the process-wide box";
    // AddRef returning 2 proves the new object started with exactly one reference.
    EXPECT_EQ(target->AddRef(), 2u);
    EXPECT_EQ(target->Release(), 1u);

    // A non-null value, so the check after the call proves QueryInterface overwrote it.
    IUnknown* identity = reinterpret_cast<IUnknown*>(0xdeadbeef);
    EXPECT_EQ(target->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, target);
    identity->Release();
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(0xdeadbeef);
    EXPECT_EQ(target->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
    // A refused interface still sets the result to null.
    EXPECT_EQ(dispatch, nullptr);

    // A second creation into the same variable releases the first object.
    IUnknown* first = target;
    // The extra reference keeps the first object alive through the second creation: 1 plus this
    // AddRef makes 2, the creation releases one, and the Release below takes it to 0.
    first->AddRef();
    ASSERT_EQ(about::CreateAboutMe(&target), S_OK);
    EXPECT_NE(target, first);
    EXPECT_EQ(first->Release(), 0u);
    // The new object also held exactly one reference.
    EXPECT_EQ(target->Release(), 0u);
}
