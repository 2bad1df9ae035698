/*
 * Tests runtime::InputBox by having a PromptDriver answer each dialog from a watcher thread while
 * InputBox waits in the dialog's modal loop. A result comes back only when the dialog is closed
 * with OK, every call opens with an empty masked entry, and the layout, font and screen position
 * are measured on the open dialog. The driver's inspect callback fills a Measured record while the
 * dialog is still open, and the test checks that record once InputBox has returned.
 */
#include "runtime/InputBox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "tests/support/PromptDriver.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::PromptDriver;
using Close = PromptDriver::Close;

// Every way of closing other than OK returns an empty string, so the result alone cannot tell a
// cancel apart from OK pressed with nothing typed.
TEST(InputBox, ReturnsTheEntryOnlyWhenClosedWithOk) {
    struct Case {
        const char* name;
        const wchar_t* typed;
        Close close;
        const wchar_t* expected;
    } cases[] = {
        {"ok", L"secret", Close::Ok, L"secret"},
        {"ok with nothing typed", L"", Close::Ok, L""},
        {"ok keeps blanks and non-ASCII", L" p\u00e4ss w\u00f6rd\u20ac ", Close::Ok, L" p\u00e4ss w\u00f6rd\u20ac "},
        {"cancel button", L"secret", Close::CancelButton, L""},
        {"escape key", L"secret", Close::EscapeKey, L""},
        {"close box", L"secret", Close::CloseBox, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver has to exist before InputBox is called, because InputBox does not return
        // until the watcher thread closes the dialog.
        PromptDriver driver(L"Input box test", {{c.typed, c.close}});
        std::wstring result = runtime::InputBox(L"'a.pdf' : Line one\r\n\r\nLine two", L"Input box test");
        EXPECT_EQ(result, c.expected);
        auto seen = driver.SeenDialogs();
        // A second dialog under the same title would be cancelled by the driver and still
        // recorded, so this count catches any extra prompting.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].prompt, L"'a.pdf' : Line one\r\n\r\nLine two");
        EXPECT_EQ(seen[0].entryBefore, L"");
        // True when the entry has a password character, so typed text is shown as mask characters.
        EXPECT_TRUE(seen[0].masked);
    }
}

// If the first call's text carried over into the second dialog, the second entry would not start
// empty.
TEST(InputBox, EachCallStartsWithAnEmptyEntry) {
    PromptDriver driver(L"Twice", {{L"first", Close::Ok}, {L"second", Close::Ok}});
    EXPECT_EQ(runtime::InputBox(L"p", L"Twice"), L"first");
    EXPECT_EQ(runtime::InputBox(L"p", L"Twice"), L"second");
    auto seen = driver.SeenDialogs();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].entryBefore, L"");
}

// What the layout check measures on the open dialog, in pixels.
struct Measured {
    // The first six rectangles are filled on the watcher thread, in dialog client coordinates,
    // except window, which is in screen coordinates.
    RECT client{}, window{}, prompt{}, entry{}, ok{}, cancel{};
    // These sizes are in dialog units, and MapDialogRect turns them into pixels using the dialog's
    // own font, so the comparisons hold at any font scale.
    RECT expectedBox{0, 0, 238, 74}, expectedPrompt{0, 0, 178, 45}, expectedEntry{0, 0, 226, 12},
        expectedButton{0, 0, 40, 14};
    LOGFONTW font{};
    int screenWidth = 0, screenHeight = 0, logPixelsY = 0;
    bool screenshot = false;
};

// Passing the RECT as two POINTs maps both of its corners from screen coordinates into the
// dialog's client area.
RECT ClientRectOf(HWND dialog, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST(InputBox, LayoutFontAndPlacement) {
    Measured m;
    // The picture goes two folders above the program folder, and an old copy is removed first so
    // that a stale file cannot satisfy the final exists check.
    std::filesystem::path shot = testing_support::ProgramFolder().parent_path().parent_path() / L"inputbox.png";
    std::filesystem::remove(shot);
    PromptDriver driver(
        L"Password protection", {{L"abc", Close::Ok}}, [&](HWND dialog) {
            GetClientRect(dialog, &m.client);
            GetWindowRect(dialog, &m.window);
            m.prompt = ClientRectOf(dialog, GetDlgItem(dialog, runtime::InputBoxPromptId));
            m.entry = ClientRectOf(dialog, GetDlgItem(dialog, runtime::InputBoxEntryId));
            m.ok = ClientRectOf(dialog, GetDlgItem(dialog, IDOK));
            m.cancel = ClientRectOf(dialog, GetDlgItem(dialog, IDCANCEL));
            for (RECT* r : {&m.expectedBox, &m.expectedPrompt, &m.expectedEntry, &m.expectedButton})
                MapDialogRect(dialog, r);
            // WM_GETFONT returns the font the dialog's controls use, and GetObjectW copies its
            // LOGFONTW for the face-name and height checks.
            HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
            GetObjectW(font, sizeof(m.font), &m.font);
            m.screenWidth = GetSystemMetrics(SM_CXSCREEN);
            m.screenHeight = GetSystemMetrics(SM_CYSCREEN);
            HDC screen = GetDC(nullptr);
            m.logPixelsY = GetDeviceCaps(screen, LOGPIXELSY);
            ReleaseDC(nullptr, screen);
            // Give the dialog a moment to paint before the picture is taken.
            RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            Sleep(300);
            // The crop covers the window plus 20 pixels on every side: a 300x120 window at
            // (100,200) gives "340x160+80+180".
            auto run = testing_support::RunHost(
                {"/usr/bin/import", "-window", "root", "-crop",
                 std::to_string(m.window.right - m.window.left + 40) + "x" +
                     std::to_string(m.window.bottom - m.window.top + 40) + "+" + std::to_string(m.window.left - 20) +
                     "+" + std::to_string(m.window.top - 20),
                 testing_support::UnixPath(shot)});
            m.screenshot = run.exitCode == 0;
        });
    EXPECT_EQ(runtime::InputBox(L"'report.pdf' : This document appears to be protected.\r\n\r\nPlease enter the password",
                                L"Password protection"),
              L"abc");

    // Only widths and heights are compared here, because the positions are checked separately
    // below.
    auto size = [](const RECT& r) { return std::pair{r.right - r.left, r.bottom - r.top}; };
    EXPECT_EQ(size(m.client), size(m.expectedBox));
    EXPECT_EQ(size(m.prompt), size(m.expectedPrompt));
    EXPECT_EQ(size(m.entry), size(m.expectedEntry));
    EXPECT_EQ(size(m.ok), size(m.expectedButton));
    EXPECT_EQ(size(m.cancel), size(m.expectedButton));
    // Prompt top left; buttons stacked at the top right, OK first; entry across the bottom.
    EXPECT_LT(m.prompt.left, m.client.right / 10);
    EXPECT_LT(m.prompt.top, m.client.bottom / 10);
    EXPECT_GE(m.ok.left, m.prompt.right);
    // OK's bottom edge is at or above Cancel's top edge, so OK is stacked first.
    EXPECT_LT(m.ok.bottom, m.cancel.top + 1);
    EXPECT_EQ(m.ok.left, m.cancel.left);
    EXPECT_GT(m.ok.right, m.client.right * 9 / 10);
    EXPECT_GT(m.entry.top, m.prompt.bottom - 1);
    EXPECT_GT(m.entry.bottom, m.client.bottom * 9 / 10);
    EXPECT_EQ(m.entry.left, m.prompt.left);

    EXPECT_STREQ(m.font.lfFaceName, L"MS Shell Dlg");
    // A negative lfHeight gives the character height. At 96 logical pixels per inch, -MulDiv(9,
    // 96, 72) is -12, which is 9 points.
    EXPECT_EQ(m.font.lfHeight, -MulDiv(9, m.logPixelsY, 72));

    int width = m.window.right - m.window.left, height = m.window.bottom - m.window.top;
    // The dialog is centred across the screen and sits one third of the way down. On a 1024x768
    // screen a 244x110 window is expected at left 390 and top 219, within 1 pixel for rounding.
    EXPECT_NEAR(m.window.left, (m.screenWidth - width) / 2, 1);
    EXPECT_NEAR(m.window.top, (m.screenHeight - height) / 3, 1);

    EXPECT_TRUE(m.screenshot);
    EXPECT_TRUE(std::filesystem::exists(shot)) << "screenshot at " << shot.string();
}

}  // namespace
