// The server runs every call on its caller's thread: a client's first merge, the one that binds PDFium and the
// shell's library, starts no thread of TevraFascilo.dll in the client's process. This program sees every
// thread as it starts, through its own TLS callback, which the loader runs on each new thread before the
// thread's start routine.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include "TevraFascilo.h"
#include "runtime/Owners.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using QueryInformationThread = NTSTATUS(NTAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);
constexpr auto ThreadQuerySetWin32StartAddress = static_cast<THREADINFOCLASS>(9);

// Filled in before main, so that the callback makes no library call but the query itself.
const QueryInformationThread QueryThread = reinterpret_cast<QueryInformationThread>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));

// The start routine of every thread started since the program began, in order; runs under the loader's lock,
// so it only stores.
constexpr size_t MaxThreads = 512;
void* StartRoutines[MaxThreads];
std::atomic<size_t> ThreadsStarted{0};

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_ATTACH) return;
    void* start = nullptr;
    if (QueryThread == nullptr ||
        QueryThread(GetCurrentThread(), ThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr) != 0) {
        start = nullptr;
    }
    const size_t slot = ThreadsStarted.fetch_add(1);
    if (slot < MaxThreads) StartRoutines[slot] = start;
}

std::wstring ModuleFileName(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return L"(no module)";
    }
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring name = fs::path(path).filename().wstring();
    for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
    return name;
}

// The modules whose code the threads started from slot `from` on began in.
std::set<std::wstring> ModulesThatStartedThreads(size_t from) {
    std::set<std::wstring> modules;
    const size_t count = std::min(ThreadsStarted.load(), MaxThreads);
    for (size_t i = from; i < count; ++i) {
        modules.insert(StartRoutines[i] ? ModuleFileName(StartRoutines[i]) : L"(start unknown)");
    }
    return modules;
}

}  // namespace

// The loader finds the callback through the image's TLS directory, whose callback list the runtime gathers
// from these sections.
#if defined(_MSC_VER)
#pragma comment(linker, "/INCLUDE:_tls_used")
#pragma section(".CRT$XLF", long, read)
extern "C" __declspec(allocate(".CRT$XLF")) const PIMAGE_TLS_CALLBACK FascilerThreadWatch = OnThreadEvent;
#else
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK FascilerThreadWatch = OnThreadEvent;
#endif

TEST(CallerThread, TheFirstMergeOfAProcessStartsNoThreadInTheServer) {
    const fs::path bin = testing_support::ProgramFolder().parent_path().parent_path() / L"bin";
    ASSERT_TRUE(fs::exists(bin / L"pdfium_x86.dll"));
    SetDllDirectoryW(bin.c_str());
    // A real host has the shell's library loaded already; this one must not, so that the merge binds it.
    ASSERT_EQ(GetModuleHandleW(L"shell32.dll"), nullptr);

    testing_support::ScratchFolder scratch;
    const std::wstring inputs = scratch.Copy(L"a3.pdf").wstring() + L"," + scratch.Copy(L"b2.pdf").wstring();
    const std::wstring output = (scratch / L"merged.pdf").wstring();

    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        runtime::ComPtr<_Fasciler> fasciler;
        ASSERT_EQ(CoCreateInstance(CLSID_Fasciler, nullptr, CLSCTX_INPROC_SERVER, IID__Fasciler,
                                   fasciler.PutVoid()),
                  S_OK);
        ASSERT_EQ(GetModuleHandleW(L"pdfium_x86.dll"), nullptr) << "the merge is to bind PDFium itself";
        const size_t before = ThreadsStarted.load();

        BSTR list = SysAllocString(inputs.c_str());
        BSTR out = SysAllocString(output.c_str());
        VARIANT_BOOL merged = VARIANT_FALSE;
        ASSERT_EQ(fasciler->MergePDFs(&list, &out, nullptr, &merged), S_OK);
        SysFreeString(list);
        SysFreeString(out);
        EXPECT_EQ(merged, VARIANT_TRUE);
        EXPECT_NE(GetModuleHandleW(L"shell32.dll"), nullptr) << "the merge notified the shell";
        // A thread the call started may reach its start after the call returned.
        Sleep(500);

        const std::set<std::wstring> starters = ModulesThatStartedThreads(before);
        std::wstring seen;
        for (const std::wstring& module : starters) seen += module + L" ";
        EXPECT_EQ(starters.count(L"tevrafascilo.dll"), 0u) << testing_support::Narrow(seen);
        // PDFium's own module thread shows that the watch sees the threads a merge starts.
        EXPECT_EQ(starters.count(L"pdfium_x86.dll"), 1u) << testing_support::Narrow(seen);
    }
    CoUninitialize();
    EXPECT_LE(ThreadsStarted.load(), MaxThreads) << "more threads than the watch can hold";
}
