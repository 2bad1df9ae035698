// The bridge's own thread, on which all module code runs. Its stack is sized for the deepest call chain the
// module may make, whatever stack the client's thread has, and the client's thread, which waits for it, can
// stop a call that runs past its time bound without killing any thread. It knows nothing of what it runs.
#pragma once

#include <windows.h>

#include <type_traits>

#include "CallResult.h"
#include "wasm/TrapGuard.h"

namespace pdfium_bridge {

// Work handed from one thread to another: a function and what it works on.
struct ThreadTask {
    void(__cdecl* run)(void*) = nullptr;
    void* context = nullptr;

    // A task that calls work(), which must outlive it.
    template <typename Work>
    static ThreadTask Of(Work& work) {
        return {[](void* context) { (*static_cast<Work*>(context))(); },
                const_cast<void*>(static_cast<const void*>(&work))};
    }
};

// Runs body on the module thread, starting that thread when none runs, and waits for it while serving the
// requests it makes of this thread; alongside, when given, runs on this thread in the meantime. A call that
// runs past boundMs (see BoundInForce) is stopped (StopRunningCall) and still waited for; the time the calling
// thread spends on the module's requests does not count. NoThread when the thread could not be started.
// Caller holds the lock.
CallResult RunOnModuleThread(ThreadTask body, DWORD boundMs, ThreadTask alongside = {});

// Starts the module thread when none runs, without work, so that its start overlaps what the caller does next;
// NoThread when it could not be started. Caller holds the lock.
CallResult StartModuleThread();

// From the module thread, inside RunOnModuleThread: runs task on the thread that waits for the call and returns
// once it has. Client code belongs on the client's thread; its time does not count against the bound.
void RunOnCallingThread(ThreadTask task);

// Lets the module thread end once it has had no work for half a second, so that nothing but open documents,
// and for that while after the last one closed, keeps the library loaded. Called when no document is open any
// more. Caller holds the lock. atIdleEnd, when given, runs on the thread as it ends that way, before it lets
// go of the library: the moment to give back what was kept for a next call. It takes the caller's lock itself;
// a call that comes meanwhile starts a thread of its own rather than wait for this one.
void ReleaseModuleThread(ThreadTask atIdleEnd = {});

// True while a module thread is there and has not decided to end. Caller holds the lock.
bool ModuleThreadRunning();

// Runs body() on the module thread under the trap guard and a time bound of boundMs: Ok when it returned,
// Trapped when it trapped, was stopped, or could not run (the caller recovers from each the same way). The
// same rules as RunTrapGuarded apply to body.
template <typename Body>
CallResult RunModuleCall(DWORD boundMs, Body&& body) {
    return RunModuleCall(boundMs, body, [] {});
}

// The same, with alongside() run on this thread while the module works: work of the bridge's own that need
// not wait for the call, such as copying the bytes PDFium is reading.
template <typename Body, typename Alongside>
CallResult RunModuleCall(DWORD boundMs, Body&& body, Alongside&& alongside) {
    struct Call {
        std::remove_reference_t<Body>* body;
        CallResult result;
        void operator()() { result = RunTrapGuarded(*body); }
    } call{&body, CallResult::Trapped};
    const CallResult ran = RunOnModuleThread(ThreadTask::Of(call), boundMs, ThreadTask::Of(alongside));
    return ran == CallResult::Ok ? call.result : CallResult::Trapped;
}

}  // namespace pdfium_bridge
