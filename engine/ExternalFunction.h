#pragma once
// An external function the component declares itself: bound at its first call by library and entry-point
// name, so that the component loads and registers without PDFium. A failed binding is not remembered; the
// next call tries again. After every call the thread's last error is kept as the last-DLL-error value.
#include <windows.h>

#include <atomic>
#include <type_traits>

#include "runtime/LastDllError.h"

namespace engine {

// Loads the library and finds the entry point, or raises "Unable to load DLL" / "Unable to find DLL entry point".
FARPROC BindExternalFunction(const wchar_t* library, const char* entryPoint, std::atomic<HMODULE>& libraryHandle);

// Fn is a function-pointer type that spells its calling convention: WINAPI for Windows, __cdecl for PDFium.
template <typename Fn>
class ExternalFunction {
    static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>);

public:
    using Pointer = Fn;

    constexpr ExternalFunction(const wchar_t* library, const char* entryPoint) noexcept
        : library_(library), entryPoint_(entryPoint) {}
    ExternalFunction(const ExternalFunction&) = delete;
    ExternalFunction& operator=(const ExternalFunction&) = delete;

    template <typename... Args>
    auto operator()(Args&&... args) const {
        Fn target = Target();
        if constexpr (std::is_void_v<std::invoke_result_t<Fn, Args...>>) {
            target(std::forward<Args>(args)...);
            runtime::SetLastDllError(::GetLastError());
        } else {
            auto result = target(std::forward<Args>(args)...);
            runtime::SetLastDllError(::GetLastError());
            return result;
        }
    }

    bool IsBound() const noexcept { return target_.load(std::memory_order_acquire) != nullptr; }
    // Binds now, without a call, raising as a call would; for a caller that must know before it acts.
    void Bind() const { Target(); }

private:
    Fn Target() const {
        if (Fn bound = target_.load(std::memory_order_acquire)) return bound;
        Fn bound = reinterpret_cast<Fn>(reinterpret_cast<void*>(BindExternalFunction(library_, entryPoint_, library_handle_)));
        // One aligned pointer store: a concurrent first call sees either nothing or the final address.
        target_.store(bound, std::memory_order_release);
        return bound;
    }

    const wchar_t* library_;
    const char* entryPoint_;
    mutable std::atomic<HMODULE> library_handle_{nullptr};
    mutable std::atomic<Fn> target_{nullptr};
};

}  // namespace engine
