// The bridge's own thread, on which all module code runs. Its stack is sized for the deepest call chain the
// module may make, whatever stack the client's thread has, and the client's thread, which waits for it, can
// stop a call that runs past its time bound without killing any thread.
#pragma once

#include <type_traits>

#include "PdfiumApi.h"
#include "wasm/TrapGuard.h"

namespace pdfium_bridge {

// Runs body(context) on the module thread, starting that thread when none runs, and waits for it while
// serving the requests it makes of this thread; alongside(alongsideContext), when given, runs on this thread
// in the meantime. A call that runs past the time bound is stopped (StopRunningCall) and still waited for.
// False when the thread could not be started. Caller holds the lock.
bool RunOnModuleThread(void(__cdecl* body)(void*), void* context, void(__cdecl* alongside)(void*) = nullptr,
                       void* alongsideContext = nullptr);

// Starts the module thread when none runs, without work, so that its start overlaps what the caller does next;
// false when it could not be started. Caller holds the lock.
bool StartModuleThread();

// From the module thread, inside RunOnModuleThread: runs fn(context) on the thread that waits for the call and
// returns once it has. Client code belongs on the client's thread; its time does not count against the bound.
void RunOnCallingThread(void(__cdecl* fn)(void*), void* context);

// From the module thread: the caller's write callback, called on the caller's thread (see RunOnCallingThread).
int CallWriteBlock(FPDF_FILEWRITE* writer, const void* data, unsigned long size);

// Lets the module thread end once it has had no work for half a second, so that nothing but open documents,
// and for that while after the last one closed, keeps the library loaded. Called when no document is open any
// more. Caller holds the lock.
void ReleaseModuleThread();

// Runs body() on the module thread under the trap guard and the time bound: true when it returned, false when
// it trapped, was stopped, or could not run. The same rules as RunTrapGuarded apply to body.
template <typename Body>
bool RunModuleCall(Body&& body) {
    return RunModuleCall(body, [] {});
}

// The same, with alongside() run on this thread while the module works: work of the bridge's own that need
// not wait for the call, such as keeping a copy of the bytes PDFium is reading.
template <typename Body, typename Alongside>
bool RunModuleCall(Body&& body, Alongside&& alongside) {
    struct Call {
        std::remove_reference_t<Body>* body;
        bool returned;
    } call{&body, false};
    using AlongsideType = std::remove_reference_t<Alongside>;
    const bool ran = RunOnModuleThread(
        [](void* context) {
            auto* const call = static_cast<Call*>(context);
            call->returned = RunTrapGuarded(*call->body);
        },
        &call, [](void* context) { (*static_cast<AlongsideType*>(context))(); },
        const_cast<void*>(static_cast<const void*>(&alongside)));
    return ran && call.returned;
}

}  // namespace pdfium_bridge
