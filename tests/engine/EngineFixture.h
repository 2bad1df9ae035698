#pragma once
// Shared by the engine's tests: PDFium found in the build's bin folder, fresh call state for every test, and
// the log as a sequence of messages makes it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "engine/CallLog.h"
#include "engine/InitPdfium.h"
#include "engine/ModuleState.h"
#include "engine/PromptTexts.h"
#include "runtime/Owners.h"
#include "tests/support/ReadOnlyFile.h"
#include "tests/support/TestSupport.h"

namespace engine_tests {

inline constexpr int32_t EInvalidArg = static_cast<int32_t>(0x80070057);
inline constexpr int32_t EFail = static_cast<int32_t>(0x80004005);
inline constexpr LCID English = 0x0409;

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The engine loads PDFium by bare name; the build puts the library in <build>/bin.
        std::filesystem::path bin = testing_support::ProgramFolder().parent_path().parent_path() / L"bin";
        ASSERT_TRUE(std::filesystem::exists(bin / L"pdfium_x86.dll")) << "build the pdfium_x86 target first";
        SetDllDirectoryW(bin.c_str());
        engine::InitPdfium();
    }
    void SetUp() override {
        engine::SetPromptLanguage(English);
        engine::CurrentPassword = runtime::Bstr();
        engine::ResetLog();
    }

    // The log a sequence of messages makes: each followed by CR LF.
    static std::wstring LogOf(const std::vector<std::wstring>& messages) {
        std::wstring log;
        for (const auto& message : messages) log += message + L"\r\n";
        return log;
    }
    static std::wstring Log() { return engine::LogText.Str(); }

    static engine::InputFile Input(const std::filesystem::path& path, std::wstring range = {}) {
        return {path.wstring(), path.filename().wstring(), std::move(range)};
    }

    static std::string Bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// A handle on a file as another program would hold it, closed when the test is done.
class HeldOpen {
public:
    HeldOpen(const std::filesystem::path& path, DWORD access, DWORD share)
        : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    bool ok() const { return static_cast<bool>(handle_); }

private:
    runtime::UniqueFile handle_;
};

using ReadOnlyFile = testing_support::ReadOnlyFile;

// A file kept from being changed for one case of a table, as the user or another program would keep it:
// read-only (see ReadOnlyFile), held open through a handle of another program's (no access: not held), or both.
// Release gives it back before the test looks at the file again or removes it.
class GuardedFile {
public:
    GuardedFile(const std::filesystem::path& path, bool readOnly, DWORD heldAccess, DWORD heldShare) {
        if (readOnly) readOnly_.emplace(path);
        if (heldAccess) held_.emplace(path, heldAccess, heldShare);
    }
    bool ok() const { return (!readOnly_ || readOnly_->ok()) && (!held_ || held_->ok()); }
    void Release() {
        held_.reset();
        readOnly_.reset();
    }

private:
    std::optional<ReadOnlyFile> readOnly_;
    std::optional<HeldOpen> held_;
};

// Wine does not add the attributes of CreateFileW's flags when CREATE_ALWAYS replaces an existing file (Windows
// does), so a replaced output is not hidden there.
inline bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr; }

// Listens, through a message-only window of the test's thread, for the shell's change notifications under a
// folder, as Explorer would. shell32 is bound by name so that the tests need no import of it.
class ShellNotifications {
public:
    struct Event {
        LONG kind;
        std::wstring path;
    };

    explicit ShellNotifications(const std::filesystem::path& folder) {
        HMODULE shell = LoadLibraryW(L"shell32");
        auto bind = [shell](const char* name) { return reinterpret_cast<void*>(GetProcAddress(shell, name)); };
        auto createIdList = reinterpret_cast<void*(WINAPI*)(LPCWSTR)>(bind("ILCreateFromPathW"));
        auto registerFor = reinterpret_cast<ULONG(WINAPI*)(HWND, int, LONG, UINT, int, const Entry*)>(
            bind("SHChangeNotifyRegister"));
        lock_ = reinterpret_cast<Lock>(bind("SHChangeNotification_Lock"));
        unlock_ = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(bind("SHChangeNotification_Unlock"));
        pathOf_ = reinterpret_cast<BOOL(WINAPI*)(const void*, LPWSTR)>(bind("SHGetPathFromIDListW"));
        deregister_ = reinterpret_cast<BOOL(WINAPI*)(ULONG)>(bind("SHChangeNotifyDeregister"));
        if (!createIdList || !registerFor || !lock_ || !unlock_ || !pathOf_ || !deregister_) return;

        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Receive;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"FascilerTestShellListener";
        RegisterClassW(&windowClass);
        window_ = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        Entry entry{createIdList(folder.c_str()), TRUE};
        constexpr int ShellLevelNewDelivery = 0x0002 | 0x8000;
        registration_ = registerFor(window_, ShellLevelNewDelivery, 0x7FFFFFFF, Message, 1, &entry);
    }
    ~ShellNotifications() {
        if (registration_) deregister_(registration_);
        if (window_) DestroyWindow(window_);
    }
    ShellNotifications(const ShellNotifications&) = delete;
    ShellNotifications& operator=(const ShellNotifications&) = delete;

    bool ok() const { return registration_ != 0; }

    // The notifications delivered within the given time; the shell may post them or send them.
    std::vector<Event> Collect(DWORD milliseconds) {
        const ULONGLONG until = GetTickCount64() + milliseconds;
        while (GetTickCount64() < until) {
            MSG message;
            while (PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(10);
        }
        return std::exchange(events_, {});
    }

private:
    struct Entry {
        void* idList;
        BOOL recursive;
    };
    using Lock = HANDLE(WINAPI*)(HANDLE, DWORD, void***, LONG*);
    static constexpr UINT Message = WM_APP + 77;

    static LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ShellNotifications*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message != Message || !self) return DefWindowProcW(window, message, wParam, lParam);
        void** idLists = nullptr;
        LONG kind = 0;
        HANDLE locked = self->lock_(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam), &idLists, &kind);
        if (locked) {
            wchar_t path[MAX_PATH] = {};
            if (idLists && idLists[0]) self->pathOf_(idLists[0], path);
            self->events_.push_back({kind, path});
            self->unlock_(locked);
        }
        return 0;
    }

    std::vector<Event> events_;
    HWND window_ = nullptr;
    ULONG registration_ = 0;
    Lock lock_ = nullptr;
    BOOL(WINAPI* unlock_)(HANDLE) = nullptr;
    BOOL(WINAPI* pathOf_)(const void*, LPWSTR) = nullptr;
    BOOL(WINAPI* deregister_)(ULONG) = nullptr;
};

// A tiny tmpfs, filled to the last block and mapped as a drive letter of the Wine prefix, so that every write
// on it fails with a full disk while files can still be created. Needs the right to mount (the tests run as
// root in the build container); `error` says why when it cannot be had.
class FullDisk {
public:
    FullDisk() {
        namespace fs = std::filesystem;
        using testing_support::RunHost;
        wchar_t prefix[MAX_PATH] = {};
        if (!GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH)) {
            error = "WINEPREFIX is not set";
            return;
        }
        for (wchar_t letter = L'Q'; letter <= L'Y' && !letter_; ++letter)
            if (GetDriveTypeW((std::wstring(1, letter) + L":\\").c_str()) == DRIVE_NO_ROOT_DIR) letter_ = letter;
        if (!letter_) {
            error = "no free drive letter";
            return;
        }
        mountPoint_ = testing_support::UnixPath(testing_support::ProgramFolder().parent_path()) + "/fulldisk-" +
                      std::to_string(GetCurrentProcessId());
        link_ = testing_support::Narrow(prefix) + "/dosdevices/" + char(std::tolower(letter_)) + ":";
        auto run = RunHost({"/bin/sh", "-c",
                            "mkdir -p '" + mountPoint_ + "' && mount -t tmpfs -o size=64k tmpfs '" + mountPoint_ +
                                "' && ln -sfn '" + mountPoint_ + "' '" + link_ + "'"});
        if (run.exitCode != 0) {
            error = "cannot mount a tmpfs here";
            return;
        }
        mounted_ = true;
    }
    ~FullDisk() {
        if (!mounted_) return;
        testing_support::RunHost({"/bin/sh", "-c", "rm -f '" + link_ + "'; umount '" + mountPoint_ + "'; rmdir '" +
                                                       mountPoint_ + "'"});
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ok() const { return mounted_; }
    std::filesystem::path Root() const { return std::wstring(1, letter_) + L":\\"; }
    // Takes the free blocks but `room` bytes (whole 4 KiB pages); call after the files the test needs are in
    // place. A write larger than the room left then stores only part of its bytes.
    void Fill(unsigned room = 0) const {
        testing_support::RunHost({"/bin/sh", "-c",
                                  "dd if=/dev/zero of='" + mountPoint_ + "/filler' bs=1k 2>/dev/null; truncate -s -" +
                                      std::to_string(room) + " '" + mountPoint_ + "/filler'; true"});
    }

    std::string error;

private:
    wchar_t letter_ = 0;
    std::string mountPoint_, link_;
    bool mounted_ = false;
};

}  // namespace engine_tests
