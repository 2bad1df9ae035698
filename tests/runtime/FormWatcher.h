#pragma once
// Drives a modal form from a second thread, as a user would: the test thread sits in the form's modal loop
// while the watcher finds the window, reads it and clicks it. The watcher only records what it sees; the test
// thread asserts after the show has ended.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace form_watcher {

inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A visible top-level window of that class and caption, or null after the wait.
inline HWND WaitForWindow(const wchar_t* windowClass, const wchar_t* caption, int milliseconds = 10000) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = testing_support::FindOwnWindow(windowClass, caption);
            return found && IsWindowVisible(found);
        },
        milliseconds);
    return found && IsWindowVisible(found) ? found : nullptr;
}

inline std::wstring TextOf(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

inline std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) CALLBACK -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

inline std::vector<std::wstring> ChildTexts(HWND parent) {
    std::vector<std::wstring> texts;
    for (HWND child : Children(parent)) texts.push_back(TextOf(child));
    return texts;
}

inline HWND ChildWithText(HWND parent, const std::wstring& text) {
    for (HWND child : Children(parent))
        if (TextOf(child) == text) return child;
    return nullptr;
}

// A mouse click in the middle of a control, delivered through the owning thread's queue.
inline void Click(HWND control) {
    RECT area;
    GetClientRect(control, &area);
    LPARAM at = MAKELPARAM(area.right / 2, area.bottom / 2);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(control, WM_LBUTTONUP, 0, at);
}

inline void PressButton(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

inline bool WaitGone(HWND window, int milliseconds = 10000) {
    return WaitUntil([&] { return !IsWindow(window); }, milliseconds);
}

// Runs the watcher beside the test thread and always joins it.
class Watcher {
public:
    explicit Watcher(std::function<void()> body) : thread_(std::move(body)) {}
    ~Watcher() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

// A message-only window of the test thread's own. A displayed form's modal loop keeps serving it, so Call()
// from the watcher runs the action on the test thread, inside that loop, as a client's event handler would.
class ClientWindow {
public:
    explicit ClientWindow(std::function<void()> action) : action_(std::move(action)) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = ClassName;
        RegisterClassW(&windowClass);  // fails harmlessly when an earlier window registered it
        window_ = CreateWindowW(ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
        if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ClientWindow() {
        if (window_) DestroyWindow(window_);
    }
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    bool ok() const { return window_ != nullptr; }
    void Call() const { SendMessageW(window_, RunAction, 0, 0); }

private:
    static constexpr wchar_t ClassName[] = L"FormWatcherClientWindow";
    static constexpr UINT RunAction = WM_APP + 1;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == RunAction) {
            if (auto* self = reinterpret_cast<ClientWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                self->action_();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::function<void()> action_;
    HWND window_ = nullptr;
};

}  // namespace form_watcher
