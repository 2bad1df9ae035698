#pragma once
// The owners every layer shares: one handle and its close function, one COM reference, one clean-up for a
// scope. Whatever is acquired is given back on every way out, a raised error included. Header only, so that a
// build-time tool compiled on its own can use them too.
#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace runtime {

// Owns one handle and gives it to Close once. The handle whose bits are EmptyBits (null unless said otherwise)
// holds nothing. Reset closes now and lets a Close that can raise (a bound function) raise to the caller; the
// destructor must not throw, so there such an error is lost.
template <typename Handle, auto Close, std::intptr_t EmptyBits = 0>
class UniqueAny {
public:
    UniqueAny() noexcept = default;
    explicit UniqueAny(Handle handle) noexcept : handle_(handle) {}
    UniqueAny(UniqueAny&& other) noexcept : handle_(other.Detach()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) {
            ResetQuietly();
            handle_ = other.Detach();
        }
        return *this;
    }
    ~UniqueAny() { ResetQuietly(); }

    Handle Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Empty(); }
    // For a call that writes a new handle: what was held is closed first.
    Handle* Put() {
        Reset();
        return &handle_;
    }
    Handle Detach() noexcept { return std::exchange(handle_, Empty()); }
    // Closes what is held, once: the owner is empty before Close runs, whatever Close does.
    void Reset(Handle handle = Empty()) {
        if (Handle held = std::exchange(handle_, handle); held != Empty()) Close(held);
    }

private:
    static Handle Empty() noexcept { return reinterpret_cast<Handle>(EmptyBits); }
    void ResetQuietly() noexcept {
        try {
            Reset();
        } catch (...) {
        }
    }

    Handle handle_ = Empty();
};

inline void __cdecl CloseRegistryKey(HKEY key) noexcept { RegCloseKey(key); }
inline void __cdecl DeleteGdiObject(HGDIOBJ object) noexcept { DeleteObject(object); }
inline void __cdecl CloseKernelHandle(HANDLE handle) noexcept { CloseHandle(handle); }

using UniqueRegistryKey = UniqueAny<HKEY, CloseRegistryKey>;
using UniqueGdiObject = UniqueAny<HGDIOBJ, DeleteGdiObject>;
using UniqueHandle = UniqueAny<HANDLE, CloseKernelHandle>;
// CreateFileW's handle, which holds nothing when it is INVALID_HANDLE_VALUE.
using UniqueFile = UniqueAny<HANDLE, CloseKernelHandle, -1>;

// Owns one reference to a COM object; a copy is one more reference.
template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes over a reference the caller holds.
    static ComPtr Attach(T* object) noexcept {
        ComPtr owner;
        owner.object_ = object;
        return owner;
    }
    ComPtr(const ComPtr& other) noexcept : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object_(other.Detach()) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // For a call that writes a new reference: what was held is released first.
    T** Put() noexcept {
        Reset();
        return &object_;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
    T* Detach() noexcept { return std::exchange(object_, nullptr); }
    void Reset() noexcept {
        if (T* object = Detach()) object->Release();
    }

    // The same object through another interface; empty when it has none. The result of QueryInterface goes to
    // result when the caller wants it.
    template <typename U>
    ComPtr<U> QueryTo(REFIID iid, HRESULT* result = nullptr) const {
        ComPtr<U> other;
        const HRESULT hr = object_->QueryInterface(iid, other.PutVoid());
        if (result) *result = hr;
        return other;
    }

private:
    T* object_ = nullptr;
};

// Runs a clean-up when the scope is left, unless dismissed. An error from the clean-up is lost: the scope may
// already be on its way out with an error of its own.
template <typename CleanUp>
class ScopeExit {
public:
    explicit ScopeExit(CleanUp cleanUp) noexcept : cleanUp_(std::move(cleanUp)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (!active_) return;
        try {
            cleanUp_();
        } catch (...) {
        }
    }
    void Dismiss() noexcept { active_ = false; }

private:
    CleanUp cleanUp_;
    bool active_ = true;
};

}  // namespace runtime
