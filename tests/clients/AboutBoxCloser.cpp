// Plays the user for a script client that shows the About box: starts the script under cscript, and each
// time that process shows the box, reads its version line and presses its Close button.
//   AboutBoxCloser <expected boxes> <script> [script arguments...]
// Only windows of the script's own process count, so boxes that other programs on the same display show at the
// same time are left alone. Prints one line per box and "CLOSER DONE boxes=<n> failures=<n>"; the exit code is
// 0 only when exactly the expected number of boxes came and went and the script ended by itself.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Owners.h"

namespace {

constexpr wchar_t BoxClass[] = L"FascilerForm";
constexpr wchar_t BoxCaption[] = L"About TevraFascilo";
constexpr wchar_t VersionLine[] = L"Version : 1.0.0.8";
constexpr auto ScriptDeadline = std::chrono::seconds(120);

std::wstring TextOf(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::wstring ClassOf(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

// The visible box of that process, or null.
HWND FindBoxOf(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) WINAPI -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s.process || !IsWindowVisible(window)) return TRUE;
            if (ClassOf(window) != BoxClass || TextOf(window) != BoxCaption) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ChildWithText(HWND parent, const wchar_t* text) {
    struct Search {
        const wchar_t* text;
        HWND found;
    } search{text, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM parameter) WINAPI -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            if (TextOf(child) != s.text) return TRUE;
            s.found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A copy of one of our standard handles that the script process inherits, so its output joins ours.
HANDLE Inheritable(DWORD which) {
    HANDLE copy = nullptr;
    HANDLE own = GetStdHandle(which);
    if (!own || own == INVALID_HANDLE_VALUE) return nullptr;
    DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

std::wstring Quoted(const wchar_t* argument) { return L"\"" + std::wstring(argument) + L"\""; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: AboutBoxCloser <expected boxes> <script> [arguments...]\n");
        return 2;
    }
    const int expected = _wtoi(argv[1]);
    std::wstring command = L"cscript.exe //nologo";
    for (int i = 2; i < argc; ++i) command += L" " + Quoted(argv[i]);

    runtime::UniqueHandle out(Inheritable(STD_OUTPUT_HANDLE)), err(Inheritable(STD_ERROR_HANDLE));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.Get();
    startup.hStdError = err.Get();
    PROCESS_INFORMATION started{};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        std::wprintf(L"closer: cannot start cscript (error %lu)\n", GetLastError());
        return 1;
    }
    runtime::UniqueHandle script(started.hProcess), thread(started.hThread);

    int boxes = 0;
    int failures = 0;
    const auto deadline = std::chrono::steady_clock::now() + ScriptDeadline;
    bool ended = false;
    while (!(ended = WaitForSingleObject(script.Get(), 50) == WAIT_OBJECT_0)) {
        if (std::chrono::steady_clock::now() > deadline) break;
        HWND box = FindBoxOf(started.dwProcessId);
        if (!box) continue;
        ++boxes;
        // The box has just been shown; give its controls a moment to be created and filled.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const bool versionShown = ChildWithText(box, VersionLine) != nullptr;
        HWND close = ChildWithText(box, L"Close");
        if (close) PostMessageW(close, BM_CLICK, 0, 0);
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            gone = !IsWindow(box) || !IsWindowVisible(box);
        }
        const bool ok = versionShown && close && gone;
        if (!ok) ++failures;
        std::wprintf(L"closer: %ls box %d of the script: version line %ls, Close button %ls, %ls\n",
                     ok ? L"ok:" : L"FAILED:", boxes, versionShown ? L"shown" : L"missing",
                     close ? L"pressed" : L"missing", gone ? L"box closed" : L"box still open");
        std::fflush(stdout);
        if (!gone) {
            // Leave nothing behind that would keep the script waiting.
            PostMessageW(box, WM_CLOSE, 0, 0);
            break;
        }
    }
    if (!ended) {
        std::wprintf(L"closer: FAILED: the script did not end by itself; stopping it\n");
        TerminateProcess(script.Get(), 1);
        WaitForSingleObject(script.Get(), 10000);
        ++failures;
    }
    if (boxes != expected) {
        std::wprintf(L"closer: FAILED: expected %d boxes, saw %d\n", expected, boxes);
        ++failures;
    }
    DWORD scriptExit = 1;
    GetExitCodeProcess(script.Get(), &scriptExit);
    std::wprintf(L"CLOSER DONE boxes=%d failures=%d script exit=%lu\n", boxes, failures, scriptExit);
    return failures == 0 ? 0 : 1;
}
