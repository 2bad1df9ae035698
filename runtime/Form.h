#pragma once
// A small form of our own on plain Win32 windows: a design is loaded into a new form object once; Load builds
// the window and raises the load event, Unload destroys the window and keeps the object, and a modal Show runs
// the calling thread's message loop until the form is hidden or unloaded.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "FormControl.h"
#include "FormDesign.h"
#include "Owners.h"
#include "RuntimeError.h"

namespace runtime {

class Form {
public:
    Form() = default;
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Makes the control objects of the design; a form takes one design in its life.
    void LoadDesign(FormDesign design);

    // The control of the loaded design with that name, as the kind the caller expects.
    template <typename T>
    std::shared_ptr<T> Control(std::wstring_view name) const {
        static_assert(std::is_base_of_v<FormControl, T>);
        for (const auto& control : controls_)
            if (control->Name() == name)
                if (auto typed = std::dynamic_pointer_cast<T>(control)) return typed;
        throw MissingControl(name);
    }

    // Raised at every load, after the windows exist and before the form is shown.
    std::function<void()> LoadEvent;

    // Builds the window and its controls and raises the load event; nothing happens if the form is loaded.
    void Load();
    // Destroys the window (and so ends a modal show); the form object and its controls stay.
    void Unload() noexcept;
    // Loads the form if needed, shows it and runs the message loop until it is hidden or unloaded.
    // Raises 400 when the form is already displayed.
    void ShowModal();

    bool IsLoaded() const noexcept { return window_ != nullptr; }
    bool IsDisplayed() const noexcept { return window_ && IsWindowVisible(window_); }
    HWND Window() const noexcept { return window_; }
    const FormDesign& Design() const noexcept { return design_; }

    // The window class of every form, for finding a form's window from outside.
    static constexpr wchar_t WindowClassName[] = L"FascilerForm";

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControlWindows();
    FormControl* ControlOfWindow(HWND window) const noexcept;
    FormControl* ControlOfId(int id) const noexcept;
    // Runs an event handler from inside the window procedure, where no error may pass.
    void RaiseFromWindow(const std::function<void()>& handler) noexcept;
    static RuntimeError MissingControl(std::wstring_view name);

    FormDesign design_;
    bool designLoaded_ = false;
    std::vector<std::shared_ptr<FormControl>> controls_;
    HWND window_ = nullptr;
    int dpi_ = 96;
    UniqueGdiObject backBrush_;
    std::vector<UniqueGdiObject> fonts_;  // the fonts of the loaded windows; they must outlive those windows
};

}  // namespace runtime
