#include "ModuleThread.h"

#include <windows.h>

#include <cstdlib>
#include <initializer_list>

#include "CallBounds.h"

namespace pdfium_bridge {
namespace {

// One thread serves every caller: the instance lock lets one call at a time hand it work.
struct ModuleThreadState {
    HANDLE thread;
    HANDLE work;          // auto-reset: a call (or the order to exit) waits for the module thread
    HANDLE caller;        // auto-reset: the call finished, or it needs the calling thread
    HANDLE callbackDone;  // auto-reset: the calling thread ran what was asked of it
    void (*body)(void*);
    void* context;
    void (*callback)(void*);
    void* callbackContext;
    bool finished;
    bool exit;
} State{};

DWORD WINAPI ModuleThreadMain(void* library) {
    for (;;) {
        WaitForSingleObject(State.work, INFINITE);
        if (State.exit) {
            break;
        }
        State.body(State.context);
        State.finished = true;
        SetEvent(State.caller);
    }
    // The thread holds a reference to the library, so that the library cannot be unloaded under it; it lets
    // go of it and exits in one step, without returning into the library's code.
    FreeLibraryAndExitThread(static_cast<HMODULE>(library), 0);
}

void CloseHandles() {
    for (HANDLE handle : {State.thread, State.work, State.caller, State.callbackDone}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    State = {};
}

bool StartModuleThread() {
    if (State.thread != nullptr) {
        return true;
    }
    HMODULE library = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ModuleThreadMain),
                            &library)) {
        return false;
    }
    State.work = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    State.caller = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    State.callbackDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (State.work != nullptr && State.caller != nullptr && State.callbackDone != nullptr) {
        State.thread = CreateThread(nullptr, ModuleThreadStack, ModuleThreadMain, library,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    if (State.thread == nullptr) {
        CloseHandles();
        FreeLibrary(library);
        return false;
    }
    return true;
}

}  // namespace

bool RunOnModuleThread(void (*body)(void*), void* context) {
    if (!StartModuleThread()) {
        return false;
    }
    State.body = body;
    State.context = context;
    State.finished = false;
    AllowCallToRun();
    SetEvent(State.work);

    ULONGLONG deadline = GetTickCount64() + CurrentCallTimeBoundMs();
    bool stopped = false;
    for (;;) {
        DWORD wait = INFINITE;
        if (!stopped) {
            const ULONGLONG now = GetTickCount64();
            wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        }
        const DWORD woken = WaitForSingleObject(State.caller, wait);
        if (woken == WAIT_TIMEOUT) {
            // The module traps at its next function entry or loop head; the call then finishes as a trap.
            StopRunningCall();
            stopped = true;
            continue;
        }
        if (woken != WAIT_OBJECT_0) {
            std::abort();  // a wait on our own event cannot fail unless the process is already broken
        }
        if (State.finished) {
            return true;
        }
        const ULONGLONG began = GetTickCount64();
        State.callback(State.callbackContext);
        deadline += GetTickCount64() - began;
        SetEvent(State.callbackDone);
    }
}

void RunOnCallingThread(void (*fn)(void*), void* context) {
    State.callback = fn;
    State.callbackContext = context;
    SetEvent(State.caller);
    WaitForSingleObject(State.callbackDone, INFINITE);
}

void ReleaseModuleThread() {
    if (State.thread == nullptr) {
        return;
    }
    State.exit = true;
    SetEvent(State.work);
    WaitForSingleObject(State.thread, INFINITE);
    CloseHandles();
}

}  // namespace pdfium_bridge
