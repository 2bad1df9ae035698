#pragma once
#include <windows.h>

#include "ExternalDeclarations.h"

namespace engine {

// Owns a file handle and closes it through the declared CloseHandle on every way out, a raised error included.
// CloseHandle's result is of no interest, and a destructor must not throw.
class DeclaredHandle {
public:
    explicit DeclaredHandle(HANDLE handle) noexcept : handle_(handle) {}
    DeclaredHandle(const DeclaredHandle&) = delete;
    DeclaredHandle& operator=(const DeclaredHandle&) = delete;
    ~DeclaredHandle() {
        try {
            Close();
        } catch (...) {
        }
    }
    HANDLE Get() const noexcept { return handle_; }
    // Closes now; a binding failure of CloseHandle may leave here as the run-time error it is.
    void Close() {
        if (closed_) return;
        closed_ = true;
        declared::CloseHandle(handle_);
    }

private:
    HANDLE handle_;
    bool closed_ = false;
};

}  // namespace engine
