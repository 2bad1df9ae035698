#include "InputBox.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "MousePointer.h"
#include "RuntimeError.h"
#include "ThisModule.h"

namespace runtime {

namespace {

// Layout in dialog units: a 238 x 74 box, the prompt top left, the buttons stacked top right, the entry across
// the bottom, with a margin of 6 all round.
constexpr short BoxWidth = 238, BoxHeight = 74;
constexpr short Margin = 6;
constexpr short ButtonWidth = 40, ButtonHeight = 14;
constexpr short EntryHeight = 12;
constexpr WORD FontPoints = 9;
constexpr wchar_t FontName[] = L"MS Shell Dlg";

constexpr WORD ButtonClass = 0x0080, EditClass = 0x0081, StaticClass = 0x0082;

// An in-memory DLGTEMPLATE: a sequence of WORDs whose items start on DWORD boundaries.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, short width, short height, std::wstring_view title) {
        AddDword(style);
        AddDword(0);                // extended style
        countAt_ = words_.size();
        words_.push_back(0);        // item count, filled in as items are added
        AddShorts({0, 0, width, height});
        words_.push_back(0);        // no menu
        words_.push_back(0);        // the standard dialog class
        AddText(title);
        words_.push_back(FontPoints);
        AddText(FontName);
    }

    void AddItem(WORD windowClass, DWORD style, short x, short y, short width, short height, WORD id,
                 std::wstring_view text) {
        if (words_.size() % 2) words_.push_back(0);
        AddDword(style | WS_CHILD | WS_VISIBLE);
        AddDword(0);
        AddShorts({x, y, width, height});
        words_.push_back(id);
        words_.push_back(0xFFFF);
        words_.push_back(windowClass);
        AddText(text);
        words_.push_back(0);        // no creation data
        ++words_[countAt_];
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void AddDword(DWORD value) {
        words_.push_back(LOWORD(value));
        words_.push_back(HIWORD(value));
    }
    void AddShorts(std::initializer_list<short> values) {
        for (short value : values) words_.push_back(static_cast<WORD>(value));
    }
    void AddText(std::wstring_view text) {
        words_.insert(words_.end(), text.begin(), text.end());
        words_.push_back(0);
    }

    // WORD storage is at least WORD-aligned; DialogBoxIndirectParamW wants a DWORD-aligned start, which the
    // allocator of a vector gives.
    std::vector<WORD> words_;
    size_t countAt_ = 0;
};

struct PromptState {
    std::wstring entry;
};

// Horizontally centred, with a third of the free screen height above the box.
void PlaceOnScreen(HWND dialog) {
    RECT box{};
    GetWindowRect(dialog, &box);
    int width = box.right - box.left, height = box.bottom - box.top;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    SetWindowPos(dialog, nullptr, (screenWidth - width) / 2, (screenHeight - height) / 3, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            PlaceOnScreen(dialog);
            SetFocus(GetDlgItem(dialog, InputBoxEntryId));
            return FALSE;  // focus set here
        case WM_SETCURSOR:
            if (ApplyScreenMousePointer()) {
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: {
                    auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
                    HWND entry = GetDlgItem(dialog, InputBoxEntryId);
                    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(entry)) + 1, L'\0');
                    text.resize(static_cast<size_t>(GetWindowTextW(entry, text.data(), static_cast<int>(text.size()))));
                    state->entry = std::move(text);
                    EndDialog(dialog, IDOK);
                    return TRUE;
                }
                case IDCANCEL:  // also Escape and the close box, through the dialog manager
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

std::wstring InputBox(std::wstring_view prompt, std::wstring_view title) {
    const short column = BoxWidth - Margin - ButtonWidth;
    DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, BoxWidth, BoxHeight,
                          title);
    dialog.AddItem(StaticClass, SS_LEFT | SS_NOPREFIX, Margin, Margin, 178, 45, InputBoxPromptId, prompt);
    dialog.AddItem(ButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, column, Margin, ButtonWidth, ButtonHeight, IDOK,
                   L"OK");
    dialog.AddItem(ButtonClass, BS_PUSHBUTTON | WS_TABSTOP, column, Margin + ButtonHeight + 3, ButtonWidth,
                   ButtonHeight, IDCANCEL, L"Cancel");
    dialog.AddItem(EditClass, ES_LEFT | ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, Margin,
                   BoxHeight - Margin - EntryHeight, BoxWidth - 2 * Margin, EntryHeight, InputBoxEntryId, L"");

    PromptState state;
    INT_PTR result = DialogBoxIndirectParamW(ThisModule(), dialog.Get(), GetActiveWindow(), PromptProc,
                                             reinterpret_cast<LPARAM>(&state));
    if (result == -1 || result == 0) {
        DWORD code = GetLastError();
        throw RuntimeError::FromHResult(code ? HRESULT_FROM_WIN32(code) : E_FAIL, L"Cannot show the input box");
    }
    return result == IDOK ? state.entry : std::wstring();
}

}  // namespace runtime
