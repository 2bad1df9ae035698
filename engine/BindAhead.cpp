/*
 * Runs a callback on its own thread while that thread holds a reference to this module, so the
 * module cannot unload under it. RunDetached puts the callback, its context and the module handle
 * in a heap record; the thread takes ownership of it, runs the work, then drops the reference and
 * exits.
 */
#include "BindAhead.h"

#include <windows.h>

#include <memory>

namespace engine {

namespace {

struct DetachedWork {
    void(__cdecl* work)(const void*);
    const void* context;
    HMODULE module;
};

DWORD WINAPI DetachedThread(void* parameter) {
    HMODULE module;
    {
        const std::unique_ptr<DetachedWork> detached(static_cast<DetachedWork*>(parameter));
        module = detached->module;
        detached->work(detached->context);
    }
    // Lets go of the module and ends in one step, without returning into code that may be unloaded.
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

void RunDetached(void(__cdecl* work)(const void*), const void* context) {
    auto detached = std::make_unique<DetachedWork>(DetachedWork{work, context, nullptr});
    // Without the unchanged-refcount flag this adds a reference to the module; the thread's
    // FreeLibraryAndExitThread is the matching release.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DetachedThread),
                            &detached->module)) {
        return;
    }
    const HMODULE module = detached->module;
    const HANDLE thread = CreateThread(nullptr, 0, DetachedThread, detached.get(), 0, nullptr);
    if (thread == nullptr) {
        // No thread will release the reference, so it is released here.
        FreeLibrary(module);
        return;
    }
    // The thread now owns the record and deletes it.
    detached.release();
    CloseHandle(thread);
}

}  // namespace engine
