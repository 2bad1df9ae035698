#include "Label.h"

namespace runtime {

void Label::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    if (window_) SetWindowTextW(window_, caption_.c_str());
}

void Label::Attach(HWND window) {
    FormControl::Attach(window);
    caption_ = design_.text;
}

}  // namespace runtime
