/*
 * Implements Form. LoadDesign turns each control design into a Label, Image or CommandButton
 * object, and does so only once. Load registers the shared window class on first use, sizes and
 * centres a popup scaled to the screen DPI, and creates one child window per control. Unload
 * destroys the windows but keeps the objects. The static WindowProc finds the form through the
 * pointer passed at creation and kept in the window's user data, and HandleMessage routes clicks,
 * default-button queries, colours, owner drawing and cursors to the controls. ShowModal runs its
 * own message loop until the window is hidden or gone.
 */
#include "Form.h"

#include "CommandButton.h"
#include "Image.h"
#include "Label.h"
#include "ThisModule.h"

namespace runtime {

namespace {

// The error of a window call that failed, from the code it left; E_FAIL when it left none, because
// HRESULT_FROM_WIN32(0) is S_OK and would let the failure pass as a success.
RuntimeError WindowCallError(DWORD code) {
    return RuntimeError::FromHResult(code ? HRESULT_FROM_WIN32(code) : E_FAIL);
}

// Registered at the first load; unregistered when the module goes, because a class left behind by an
// unloaded DLL would point at a window procedure that no longer exists.
class FormWindowClass {
public:
    // The procedure is fixed at registration, so every form window shares Form::WindowProc. A
    // class already registered under this name is accepted as it is.
    FormWindowClass(const wchar_t* name, WNDPROC procedure) : name_(name), module_(ThisModule()) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = module_;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = name_;
        if (!RegisterClassExW(&windowClass)) {
            const DWORD code = GetLastError();
            if (code != ERROR_CLASS_ALREADY_EXISTS) throw WindowCallError(code);
        }
    }
    ~FormWindowClass() { UnregisterClassW(name_, module_); }
    HMODULE Module() const noexcept { return module_; }

private:
    const wchar_t* name_;
    HMODULE module_;
};

// Falls back to 96 when there is no screen DC or it reports no positive value, so scaled sizes
// never collapse to 0.
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// A Number error reads as "Run-time error '400':". An HResult error adds its eight hex digits in
// parentheses after the decimal value. A Binding error shows only its description.
std::wstring HandlerErrorText(const RuntimeError& error) {
    switch (error.kind()) {
    case RuntimeError::Kind::Number:
        return L"Run-time error '" + std::to_wstring(error.value()) + L"':\n\n" + error.description();
    case RuntimeError::Kind::HResult: {
        wchar_t code[16];
        wsprintfW(code, L"%08X", static_cast<unsigned>(error.value()));
        return L"Run-time error '" + std::to_wstring(error.value()) + L" (" + code + L")':\n\n" + error.description();
    }
    case RuntimeError::Kind::Binding:
        break;
    }
    return error.description();
}

}  // namespace

Form::~Form() { Unload(); }

RuntimeError Form::MissingControl(std::wstring_view name) {
    return RuntimeError::FromHResult(TYPE_E_ELEMENTNOTFOUND,
                                     L"The form's design has no control named " + std::wstring(name));
}

void Form::LoadDesign(FormDesign design) {
    // A second design would append its controls next to the first ones in controls_, so it is
    // refused.
    if (designLoaded_) throw RuntimeError::FromHResult(E_UNEXPECTED, L"The form's design is already loaded");
    for (const ControlDesign& control : design.controls) {
        switch (control.kind) {
        // Each control object gets its own copy of its design. The whole design is moved into
        // design_ only after this loop has read it.
        case ControlKind::Label: controls_.push_back(std::make_shared<Label>(control)); break;
        case ControlKind::Image: controls_.push_back(std::make_shared<Image>(control)); break;
        case ControlKind::CommandButton: controls_.push_back(std::make_shared<CommandButton>(control)); break;
        }
    }
    design_ = std::move(design);
    designLoaded_ = true;
}

void Form::Load() {
    // A loaded form is left as it is, so the load event is not raised a second time.
    if (window_) return;
    // A function-local static: registered by the first Load and unregistered when statics are
    // destroyed.
    static FormWindowClass windowClass(WindowClassName, &Form::WindowProc);

    dpi_ = ScreenDpi();
    // Design pixels are at 96 DPI: at 144 DPI a 300-pixel width becomes MulDiv(300, 144, 96) =
    // 450.
    auto scale = [this](int pixels) { return MulDiv(pixels, dpi_, 96); };
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    RECT frame{0, 0, scale(design_.clientWidth), scale(design_.clientHeight)};
    // Grows the rectangle from client size to outer window size for this style, so the client
    // area, not the frame, gets the designed size.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The rectangle starts as the full screen and is overwritten by the work area. With a
    // 1000-wide area and a 400-wide window, x is left + 300.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;

    // Made before the window, because WM_ERASEBKGND and the control colour messages hand this
    // brush out.
    backBrush_.Reset(CreateSolidBrush(design_.backColor));
    // WM_NCCREATE stores this object with the window; window_ is set there.
    HWND window = CreateWindowExW(exStyle, WindowClassName, design_.caption.c_str(), style, x, y, width, height,
                                  nullptr, nullptr, windowClass.Module(), this);
    if (!window) {
        DWORD code = GetLastError();
        // Only the brush exists at this point, so releasing it leaves nothing behind. A missing
        // error code is replaced so that the HRESULT cannot be S_OK.
        backBrush_.Reset();
        throw RuntimeError::FromHResult(HRESULT_FROM_WIN32(code ? code : ERROR_INVALID_WINDOW_HANDLE));
    }
    try {
        // If a control window fails, Unload destroys the main window and its children, fonts and
        // brush, and the error goes on to the caller without the load event being raised.
        CreateControlWindows();
    } catch (...) {
        Unload();
        throw;
    }
    // Raised last, once every window exists. An error from the handler leaves Load with the
    // windows kept.
    if (LoadEvent) LoadEvent();
}

void Form::CreateControlWindows() {
    auto scale = [this](int pixels) { return MulDiv(pixels, dpi_, 96); };
    auto makeFont = [&](const FontDesign& font) {
        // A negative height asks for the character height, scaled from points to DPI: 8 points at
        // 96 DPI gives -MulDiv(8, 96, 72) = -11.
        HFONT handle = CreateFontW(-MulDiv(font.points, dpi_, 72), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                                   font.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.face.c_str());
        // Kept in fonts_ so the font lives until Unload clears it, after the windows using it are
        // destroyed.
        fonts_.emplace_back(handle);
        return handle;
    };
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(makeFont(design_.font)), FALSE);

    // Ids start at 100, so counted ids do not meet IDOK (1) or IDCANCEL (2), which are given to
    // the default and cancel buttons. ControlOfId looks controls up by these ids.
    int nextId = 100;
    for (const auto& control : controls_) {
        const ControlDesign& design = control->Design();
        const wchar_t* windowClass = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE;
        int id = nextId++;
        switch (design.kind) {
        // design.alignment holds an SS_ value and is ORed straight into the style.
        case ControlKind::Label: style |= SS_NOTIFY | SS_NOPREFIX | design.alignment; break;
        // Owner-drawn statics are painted through WM_DRAWITEM, where the Image painter runs.
        case ControlKind::Image: style |= SS_NOTIFY | SS_OWNERDRAW; break;
        case ControlKind::CommandButton:
            windowClass = L"BUTTON";
            style |= WS_TABSTOP | (design.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            // The dialog keys of the message loop click these two ids.
            if (design.isCancel) id = IDCANCEL;
            else if (design.isDefault) id = IDOK;
            break;
        }
        HWND child = CreateWindowExW(0, windowClass, design.text.c_str(), style, scale(design.left), scale(design.top),
                                     scale(design.width), scale(design.height), window_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        // Throwing leaves the loop with the controls before this one attached; Load's catch
        // unloads them.
        if (!child) throw WindowCallError(GetLastError());
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(makeFont(design.font)), FALSE);
        // Attached only once its window exists, so a control not yet built still has a null
        // Window().
        control->Attach(child);
    }
}

void Form::Unload() noexcept {
    if (!window_) return;
    HWND window = window_;
    DestroyWindow(window);  // WM_NCDESTROY clears window_
    window_ = nullptr;
    // The child windows went with their parent in DestroyWindow. The controls drop their handles
    // before the fonts those windows used are deleted.
    for (const auto& control : controls_) control->Detach();
    fonts_.clear();
    backBrush_.Reset();
}

void Form::ShowModal() {
    // Error 400 only for a visible form; a loaded but hidden form is shown again instead.
    if (IsDisplayed()) throw RuntimeError::FromNumber(400, L"Form already displayed; can't show modally");
    Load();
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    // Focus goes to the default button, so Enter clicks it from the start.
    for (const auto& control : controls_)
        if (control->Design().isDefault && control->Window()) SetFocus(control->Window());

    MSG message;
    // Ends once the window is hidden or destroyed: by the close box, by a handler calling Unload,
    // or by a quit request.
    while (IsDisplayed()) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // A GetMessage failure leaves the loop with the form still shown.
        if (got == -1) break;
        if (got == 0) {
            // The thread is asked to quit: end the show and leave the request for the caller's own loop.
            Unload();
            // GetMessage took the WM_QUIT off the queue; posting it again passes its exit code on
            // to the caller's loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // IsDialogMessageW gives Tab navigation and turns Enter and Escape into IDOK and IDCANCEL
        // commands. window_ may already be null after a handler unloaded the form.
        if (window_ && IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

FormControl* Form::ControlOfWindow(HWND window) const noexcept {
    for (const auto& control : controls_)
        if (control->Window() == window) return control.get();
    return nullptr;
}

FormControl* Form::ControlOfId(int id) const noexcept {
    // Looks among the form's direct children for the id that CreateControlWindows gave the
    // control.
    HWND child = GetDlgItem(window_, id);
    return child ? ControlOfWindow(child) : nullptr;
}

void Form::RaiseFromWindow(const std::function<void()>& handler) noexcept {
    if (!handler) return;
    std::wstring report;
    try {
        handler();
        return;
    } catch (const RuntimeError& error) {
        report = HandlerErrorText(error);
    } catch (...) {
        report = L"Run-time error";
    }
    // An error cannot leave a window procedure: the user sees it, and the form stays as the handler left it.
    MessageBoxW(window_, report.c_str(), design_.caption.c_str(), MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // lpCreateParams carries the this passed to CreateWindowExW. Storing it in GWLP_USERDATA
        // lets every later message find the form.
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, or after the form has let the window go, go to the
    // default procedure.
    if (!form || form->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Cleared so that no later message reaches this form through a window it no longer owns.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // BN_CLICKED and STN_CLICKED are both 0.
        if (HIWORD(wParam) == BN_CLICKED)
            if (FormControl* control = ControlOfId(LOWORD(wParam))) RaiseFromWindow(control->Click);
        // Commands other than clicks, and clicks on ids with no control, are consumed without
        // effect.
        return 0;
    case DM_GETDEFID:
        // The dialog manager asks this for the default button, so IsDialogMessageW can send Enter
        // to its id; a reply of 0 means there is none.
        for (const auto& control : controls_)
            if (control->Design().isDefault && control->Window())
                return MAKELRESULT(GetDlgCtrlID(control->Window()), DC_HASDEFID);
        return 0;
    case WM_CLOSE:
        // The close box ends the show like a close button would.
        Unload();
        return 0;
    case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(window_, &area);
        // Returning 1 tells Windows the background has been erased with the form's colour.
        FillRect(reinterpret_cast<HDC>(wParam), &area, static_cast<HBRUSH>(backBrush_.Get()));
        return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        if (FormControl* control = ControlOfWindow(reinterpret_cast<HWND>(lParam)))
            SetTextColor(dc, control->Design().foreColor);
        // Text is drawn in the control's colour on the form's colour, and the form's brush is
        // returned for the control's background.
        SetBkColor(dc, design_.backColor);
        return reinterpret_cast<LRESULT>(backBrush_.Get());
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only images are owner drawn. The background is filled first, so the painter draws over
        // the form's colour.
        if (auto* image = dynamic_cast<Image*>(ControlOfWindow(item->hwndItem))) {
            FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(backBrush_.Get()));
            image->Paint(item->hDC, item->rcItem);
        }
        return TRUE;
    }
    case WM_SETCURSOR:
        // Only over a control's client area and only with handCursor set; anything else breaks to
        // the default cursor handling.
        if (LOWORD(lParam) == HTCLIENT)
            if (FormControl* control = ControlOfWindow(reinterpret_cast<HWND>(wParam));
                control && control->Design().handCursor) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
        break;
    }
    // Everything not handled above ends here, including the WM_SETCURSOR cases that broke out of
    // the switch.
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace runtime
