#pragma once
// What a form's image, label and command button have in common: their design, their window while the form
// is loaded, and a click event that the form raises when the control is clicked.
#include <windows.h>

#include <functional>
#include <string>

#include "FormDesign.h"

namespace runtime {

class Form;

class FormControl {
public:
    explicit FormControl(ControlDesign design) : design_(std::move(design)) {}
    virtual ~FormControl() = default;
    FormControl(const FormControl&) = delete;
    FormControl& operator=(const FormControl&) = delete;

    const std::wstring& Name() const noexcept { return design_.name; }
    const ControlDesign& Design() const noexcept { return design_; }
    // The control's window while its form is loaded, else null.
    HWND Window() const noexcept { return window_; }

    // The click event's one connection; empty when nothing listens.
    std::function<void()> Click;

protected:
    friend class Form;
    // Called by the form when it builds or tears down its window.
    virtual void Attach(HWND window) { window_ = window; }
    virtual void Detach() noexcept { window_ = nullptr; }

    ControlDesign design_;
    HWND window_ = nullptr;
};

}  // namespace runtime
