#pragma once
// A label: a line or block of text. Its caption can be changed by code; each load starts from the design text.
#include <string>

#include "FormControl.h"

namespace runtime {

class Label : public FormControl {
public:
    using FormControl::FormControl;

    const std::wstring& Caption() const noexcept { return caption_; }
    void SetCaption(std::wstring caption);

protected:
    void Attach(HWND window) override;

private:
    void FitToText();

    std::wstring caption_ = design_.text;
};

}  // namespace runtime
