/*
 * Builds the three kinds of error through one private constructor, which also clears the thread's
 * last-DLL-error value.
 */
#include "RuntimeError.h"

#include "LastDllError.h"

namespace runtime {

RuntimeError::RuntimeError(Kind kind, int32_t value, std::wstring description)
    : kind_(kind), value_(value), description_(std::move(description)) {
    SetLastDllError(0);
}

RuntimeError RuntimeError::FromNumber(int32_t number, std::wstring description) {
    return RuntimeError(Kind::Number, number, std::move(description));
}

RuntimeError RuntimeError::FromHResult(HRESULT hr, std::wstring description) {
    return RuntimeError(Kind::HResult, hr, std::move(description));
}

RuntimeError RuntimeError::BindingFailure(std::wstring description) {
    // A binding failure always carries BindingHResult as its value, whatever the description.
    return RuntimeError(Kind::Binding, BindingHResult, std::move(description));
}

}  // namespace runtime
