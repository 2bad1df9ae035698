#pragma once
// Answers modal prompts from a watcher thread while the code under test waits in the dialog's message loop.
// It finds each dialog by its title, records the prompt it shows, types the answer into the entry and closes
// the dialog the way a user would. Dialogs beyond the scripted answers are cancelled (and recorded), so a
// test that prompts more often than expected fails instead of hanging.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/InputBox.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

class PromptDriver {
public:
    enum class Close { Ok, CancelButton, EscapeKey, CloseBox };
    struct Answer {
        std::wstring typed;
        Close close = Close::Ok;
    };
    // What one dialog showed when it was found.
    struct Seen {
        std::wstring prompt;
        std::wstring entryBefore;  // the entry's text before typing: a prompt starts empty
        bool masked = false;       // the entry shows a mask character
        HWND dialog = nullptr;
    };
    // Runs on the watcher thread while the dialog is open, before anything is typed.
    using Inspect = std::function<void(HWND dialog)>;

    PromptDriver(std::wstring title, std::vector<Answer> answers, Inspect inspect = {})
        : title_(std::move(title)), answers_(std::move(answers)), inspect_(inspect), thread_([this] { Run(); }) {}
    ~PromptDriver() {
        stop_ = true;
        thread_.join();
    }
    PromptDriver(const PromptDriver&) = delete;
    PromptDriver& operator=(const PromptDriver&) = delete;

    std::vector<Seen> SeenDialogs() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::wstring> Prompts() const {
        std::vector<std::wstring> prompts;
        for (const auto& seen : SeenDialogs()) prompts.push_back(seen.prompt);
        return prompts;
    }

private:
    static std::wstring TextOf(HWND window) {
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
        return text;
    }

    void Run() {
        size_t next = 0;
        while (!stop_) {
            HWND dialog = testing_support::FindOwnWindow(L"#32770", title_.c_str());
            if (!dialog || !IsWindowVisible(dialog)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            HWND entry = GetDlgItem(dialog, runtime::InputBoxEntryId);
            Seen seen{TextOf(GetDlgItem(dialog, runtime::InputBoxPromptId)), TextOf(entry),
                      SendMessageW(entry, EM_GETPASSWORDCHAR, 0, 0) != 0, dialog};
            if (inspect_) inspect_(dialog);
            Answer answer = next < answers_.size() ? answers_[next] : Answer{L"", Close::CancelButton};
            ++next;
            for (wchar_t c : answer.typed) SendMessageW(entry, WM_CHAR, c, 1);
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(seen);
            }
            switch (answer.close) {
                case Close::Ok: PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); break;
                case Close::CancelButton: PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); break;
                case Close::EscapeKey: PostMessageW(entry, WM_KEYDOWN, VK_ESCAPE, 1); break;
                case Close::CloseBox: PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            }
            // The next prompt may reuse the title at once; wait until this dialog is gone.
            while (IsWindow(dialog) && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::wstring title_;
    std::vector<Answer> answers_;
    Inspect inspect_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: starts after every other member is ready
};

}  // namespace testing_support
