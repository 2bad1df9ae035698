/*
 * Keeps the caption in caption_, mirrors it to the window, and refits the width when autoSize is
 * set; Attach restarts from the design text.
 */
#include "Label.h"

namespace runtime {

// Without a window only caption_ changes, and the next Attach replaces it.
void Label::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    if (window_) SetWindowTextW(window_, caption_.c_str());
    FitToText();
}

void Label::Attach(HWND window) {
    FormControl::Attach(window);
    caption_ = design_.text;
    FitToText();
}

void Label::FitToText() {
    if (!design_.autoSize || !window_) return;
    HDC dc = GetDC(window_);
    if (!dc) return;
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window_, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption_.c_str(), static_cast<int>(caption_.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(window_, dc);
    RECT frame;
    GetWindowRect(window_, &frame);
    // The width becomes the text width plus 1 (an extent of 57 gives 58); the height stays as it
    // is.
    SetWindowPos(window_, nullptr, 0, 0, extent.cx + 1, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace runtime
