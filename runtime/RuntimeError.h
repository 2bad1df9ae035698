#pragma once
// The one exception type for a run-time error. It is thrown wherever the component "raises" and caught only at
// the COM boundary, which turns it into an HRESULT and the thread's error information.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

namespace runtime {

class RuntimeError : public std::exception {
public:
    enum class Kind {
        Number,   // a run-time error number n; reaches the client as 0x800A0000 + n
        HResult,  // a failure HRESULT from a call; reaches the client unchanged
        Binding,  // an external function could not be bound; reaches the client as 0xEAEAEA06
    };

    // Each constructor clears the thread's last-DLL-error value, as raising an error does.
    static RuntimeError FromNumber(int32_t number, std::wstring description = {});
    static RuntimeError FromHResult(HRESULT hr, std::wstring description = {});
    static RuntimeError BindingFailure(std::wstring description);

    Kind kind() const noexcept { return kind_; }
    // The error number for Kind::Number, the HRESULT for Kind::HResult, 0xEAEAEA06 for Kind::Binding.
    int32_t value() const noexcept { return value_; }
    // Empty when the error carries no description of its own; the boundary then derives the text.
    const std::wstring& description() const noexcept { return description_; }
    const char* what() const noexcept override { return "run-time error"; }

    static constexpr HRESULT BindingHResult = static_cast<HRESULT>(0xEAEAEA06);

private:
    RuntimeError(Kind kind, int32_t value, std::wstring description);
    Kind kind_;
    int32_t value_;
    std::wstring description_;
};

}  // namespace runtime
