#pragma once
// Binding an external function before its first call, on a thread of its own, so that loading a library
// the merge needs only at its end (the shell's, which takes milliseconds to load) overlaps the merge instead
// of adding to it. Nothing is reported from that thread: when its binding has not finished, the call waits
// for the loader as it would have; when it failed, the call binds again and raises as it always does.
#include "ExternalFunction.h"

namespace engine {

// Runs work(context) on a new thread that keeps this module loaded while it runs; does nothing when no thread
// can be made.
void RunDetached(void(__cdecl* work)(const void*), const void* context);

template <typename Fn>
void BindAhead(const ExternalFunction<Fn>& function) {
    if (function.IsBound()) return;
    RunDetached(
        [](const void* context) {
            try {
                static_cast<const ExternalFunction<Fn>*>(context)->Bind();
            } catch (...) {
            }
        },
        &function);
}

}  // namespace engine
