/*
 * Checks engine::ExternalFunction, which binds a function of a named library when it is called,
 * along with the Windows declarations built on it. A failed binding raises a RuntimeError of kind
 * Binding and sets the calling thread's kept error to zero. The function stays unbound, and a
 * missing entry point also gives the loaded library back. After each declared call, that thread's
 * last error is kept for runtime::LastDllError; undeclared calls do not touch it, and other
 * threads do not see it. On 32-bit x86 a compile-time check confirms the WINAPI convention of
 * every declaration. A last test calls each declaration on real files to see that arguments and
 * results pass through.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <shlobj.h>

#include "engine/ExternalDeclarations.h"
#include "runtime/LastDllError.h"
#include "runtime/RuntimeError.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

namespace {

// Runs a call that must fail to bind and returns the error it raised.
template <typename Call>
runtime::RuntimeError BindingError(Call call) {
    // Only RuntimeError is caught here; any other exception leaves this function and fails the
    // test by itself.
    try {
        call();
    } catch (const runtime::RuntimeError& error) {
        return error;
    }
    // Reached only when call() returned normally; the error made from number 0 just gives the
    // caller something to run its checks on.
    ADD_FAILURE() << "the call was bound";
    return runtime::RuntimeError::FromNumber(0);
}

TEST(ExternalFunction, AMissingLibraryRaisesAndIsTriedAgainAtTheNextCall) {
    engine::ExternalFunction<int(WINAPI*)(int)> missing{L"fasciler_no_such_library", "Anything"};
    // Both passes must fail the same way: nothing is left bound after the first failure, so the
    // second call meets the same missing library.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A nonzero value before each call shows that the failed binding itself sets the kept
        // error to zero.
        runtime::SetLastDllError(1234);
        runtime::RuntimeError error = BindingError([&] { missing(1); });
        EXPECT_EQ(error.kind(), runtime::RuntimeError::Kind::Binding);
        EXPECT_EQ(static_cast<uint32_t>(error.value()), 0xEAEAEA06u);
        EXPECT_EQ(error.description(), L"Unable to load DLL");
        EXPECT_EQ(runtime::LastDllError(), 0u);
        EXPECT_FALSE(missing.IsBound());
    }
}

TEST(ExternalFunction, AMissingEntryPointRaisesAndReleasesTheLibrary) {
    // A library nobody else has loaded, so that its release shows.
    ASSERT_EQ(GetModuleHandleW(L"msimg32"), nullptr);
    engine::ExternalFunction<int(WINAPI*)()> missing{L"msimg32", "FascilerNoSuchEntryPoint"};
    runtime::SetLastDllError(1234);
    runtime::RuntimeError error = BindingError([&] { missing(); });
    EXPECT_EQ(error.kind(), runtime::RuntimeError::Kind::Binding);
    EXPECT_EQ(error.description(), L"Unable to find DLL entry point");
    EXPECT_EQ(runtime::LastDllError(), 0u);
    EXPECT_FALSE(missing.IsBound());
    // The module is still absent after the failure, so the library that the binding loaded was
    // freed again.
    EXPECT_EQ(GetModuleHandleW(L"msimg32"), nullptr);
}

TEST(ExternalFunction, TheLastErrorIsKeptRightAfterEachCall) {
    ScratchFolder folder;
    const std::wstring inMissingFolder = (folder / L"missing" / L"a.pdf").wstring();
    // The folder is missing, not just the file, so this call's error differs from the one at the
    // later call and each check can tell them apart.
    HANDLE file = engine::declared::CreateFileW(inMissingFolder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                                nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(runtime::LastDllError(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    // Later calls that are not declared leave the value alone.
    SetLastError(0);
    EXPECT_EQ(runtime::LastDllError(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));

    const std::wstring missingFile = (folder / L"a.pdf").wstring();
    EXPECT_EQ(engine::declared::GetFileAttributesW(missingFile.c_str()), INVALID_FILE_ATTRIBUTES);
    // The next declared call replaces the kept value with its own error.
    EXPECT_EQ(runtime::LastDllError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

// Holds each thread until all have made their calls. std::barrier's atomic waiting hung now and then under
// Wine; a mutex and a condition variable do not.
class Rendezvous {
public:
    // count is how many threads must arrive before any of them goes on; nothing resets it, so one
    // object serves one meeting.
    explicit Rendezvous(int count) : waiting_(count) {}
    void ArriveAndWait() {
        std::unique_lock lock(mutex_);
        // The last thread to arrive wakes the others and goes on without waiting.
        if (--waiting_ == 0) {
            allArrived_.notify_all();
            return;
        }
        // The predicate covers spurious wakeups and also a notify that came before this thread
        // began to wait.
        allArrived_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable allArrived_;
    int waiting_;
};

TEST(ExternalFunction, TwoThreadsKeepSeparateValues) {
    ScratchFolder folder;
    const std::wstring inMissingFolder = (folder / L"missing" / L"a.pdf").wstring();
    const std::wstring missingFile = (folder / L"a.pdf").wstring();
    engine::ExternalFunction<int(WINAPI*)()> unbindable{L"fasciler_no_such_library", "Anything"};
    // Each thread reads its value only after all three have made their calls. If the value were
    // shared, two threads would see the same error.
    Rendezvous bothCalled(3);
    uint32_t seenByFirst = 0, seenBySecond = 0, seenByThird = 0;

    std::thread first([&] {
        // A missing folder gives ERROR_PATH_NOT_FOUND here, while the second thread's missing file
        // gives ERROR_FILE_NOT_FOUND.
        engine::declared::GetFileAttributesW(inMissingFolder.c_str());
        bothCalled.ArriveAndWait();
        seenByFirst = runtime::LastDllError();
    });
    std::thread second([&] {
        engine::declared::GetFileAttributesW(missingFile.c_str());
        bothCalled.ArriveAndWait();
        seenBySecond = runtime::LastDllError();
    });
    std::thread third([&] {
        engine::declared::GetFileAttributesW(missingFile.c_str());
        // The failed binding comes after this thread's declared call; the zero it stores must
        // reach this thread only.
        try {
            unbindable();
        } catch (const runtime::RuntimeError&) {
        }
        bothCalled.ArriveAndWait();
        seenByThird = runtime::LastDllError();
    });
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(seenByFirst, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(seenBySecond, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(seenByThird, 0u) << "a failed binding clears only its own thread's value";
}

#if defined(__i386__) || defined(_M_IX86)
// Only 32-bit x86 has more than one calling convention, and there it is part of the function type. A
// declaration that lost its WINAPI would unbalance the stack at every call.
template <typename R, typename... A>
constexpr bool CalleeCleans(R(WINAPI*)(A...)) { return true; }
// Overload resolution on the pointer's type gives the answer: a WINAPI pointer matches only the
// first overload, and a __cdecl pointer only this one.
template <typename R, typename... A>
constexpr bool CalleeCleans(R(__cdecl*)(A...)) { return false; }
// Declaration::Pointer{} is a null pointer of the declared type, used only to pick an overload at
// compile time.
template <typename Declaration>
constexpr bool IsWinapi(const Declaration&) { return CalleeCleans(typename Declaration::Pointer{}); }

namespace declared = engine::declared;
// A declaration with the wrong convention stops the build here, before it could unbalance the
// stack at run time.
static_assert(IsWinapi(declared::CreateFileW) && IsWinapi(declared::GetFileSize) && IsWinapi(declared::ReadFile) &&
              IsWinapi(declared::WriteFile) && IsWinapi(declared::CloseHandle) && IsWinapi(declared::DeleteFileW) &&
              IsWinapi(declared::GetFileAttributesW) && IsWinapi(declared::SetFileAttributesW) &&
              IsWinapi(declared::GetFileAttributesWByAddress) && IsWinapi(declared::SetFileAttributesWByAddress) &&
              IsWinapi(declared::MoveFileExW) && IsWinapi(declared::GetTempFileNameW) &&
              IsWinapi(declared::lstrlenW) && IsWinapi(declared::FormatMessageW) &&
              IsWinapi(declared::GetUserDefaultLCID) && IsWinapi(declared::AddDllDirectory) &&
              IsWinapi(declared::SHChangeNotify));
#endif

// Every Windows declaration reaches its function with its arguments in place and hands back its result.
TEST(ExternalFunction, EveryWindowsDeclarationCallsItsFunction) {
    namespace declared = engine::declared;
    ScratchFolder folder;
    const std::wstring pdf = (folder / L"x.pdf").wstring();
    const std::wstring moved = (folder / L"y.pdf").wstring();
    const std::wstring folderText = folder.path().wstring();

    {
        // CREATE_ALWAYS creates or empties x.pdf, so the checks below start from a known five-byte
        // file.
        HANDLE file = declared::CreateFileW(pdf.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        ASSERT_TRUE(declared::WriteFile(file, "12345", 5, &done, nullptr));
        ASSERT_EQ(done, 5u);
        // high starts nonzero, so the check shows that GetFileSize wrote the upper half of the
        // size through its second argument.
        DWORD high = 99;
        ASSERT_EQ(declared::GetFileSize(file, &high), 5u);
        ASSERT_EQ(high, 0u);
        // Reading from offset 1 means that "234" proves both the buffer and the length reached
        // ReadFile. SetFilePointer is called directly because it is not one of the declarations.
        SetFilePointer(file, 1, nullptr, FILE_BEGIN);
        char buffer[8] = {};
        ASSERT_TRUE(declared::ReadFile(file, buffer, 3, &done, nullptr));
        ASSERT_EQ(std::string(buffer, done), "234");
        ASSERT_TRUE(declared::CloseHandle(file));

        ASSERT_TRUE(declared::SetFileAttributesW(pdf.c_str(), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_EQ(declared::GetFileAttributesW(pdf.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
        // The ByAddress forms are checked on the same file and turn the hidden attribute off
        // again.
        ASSERT_TRUE(declared::SetFileAttributesWByAddress(pdf.c_str(), FILE_ATTRIBUTE_NORMAL));
        ASSERT_EQ(declared::GetFileAttributesWByAddress(pdf.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
        ASSERT_TRUE(declared::MoveFileExW(pdf.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING));
        ASSERT_TRUE(declared::DeleteFileW(moved.c_str()));

        wchar_t name[MAX_PATH + 1] = {};
        // With a unique number of 0, GetTempFileNameW creates the file, which is why it is deleted
        // below.
        ASSERT_NE(declared::GetTempFileNameW(folderText.c_str(), L"$VQ", 0, name), 0u);
        // lstrlenW must agree with the length that std::wstring finds up to the first null.
        ASSERT_EQ(declared::lstrlenW(name), static_cast<int>(std::wstring(name).size()));
        ASSERT_TRUE(fs::path(name).filename().wstring().starts_with(L"$VQ"));
        ASSERT_TRUE(declared::DeleteFileW(name));

        wchar_t text[260] = {};
        const DWORD zero = 0;
        // With FORMAT_MESSAGE_IGNORE_INSERTS the argument array is not read. The returned count,
        // in characters, must match the system's own text for code 2.
        ASSERT_EQ(declared::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2, 0,
                                           text, 260, &zero),
                  testing_support::SystemText(2).size());
        ASSERT_EQ(declared::GetUserDefaultLCID(), GetUserDefaultLCID());
        // SHChangeNotify returns nothing, so completing the call is all this line checks.
        declared::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, folderText.c_str(), nullptr);
    }
    // Only declared, never called by the component; checked once for its convention like the others.
    void* cookie = declared::AddDllDirectory(folderText.c_str());
    EXPECT_NE(cookie, nullptr);
    // Removed again, so the scratch folder does not stay in the process's DLL search list after it
    // is deleted.
    if (cookie) RemoveDllDirectory(cookie);
}

}  // namespace
