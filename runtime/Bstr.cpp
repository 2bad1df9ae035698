/*
 * Implements the owning BSTR wrapper. Every allocation goes through Allocate, which turns a failed
 * SysAllocStringLen into std::bad_alloc. Copies allocate only for a non-null source, so a null
 * string and an empty one stay distinct.
 */
#include "Bstr.h"

#include <new>
#include <utility>

namespace runtime {

namespace {
BSTR Allocate(const wchar_t* text, size_t length) {
    BSTR result = SysAllocStringLen(text, static_cast<UINT>(length));
    if (!result) throw std::bad_alloc();
    return result;
}
}  // namespace

Bstr::Bstr(std::wstring_view text) : bstr_(Allocate(text.data(), text.size())) {}

Bstr::Bstr(const Bstr& other) : bstr_(other.bstr_ ? Allocate(other.bstr_, SysStringLen(other.bstr_)) : nullptr) {}

Bstr& Bstr::operator=(const Bstr& other) {
    // The copy is built before anything changes, so a failed allocation leaves *this as it was;
    // the move then hands the old string to the temporary, which frees it.
    if (this != &other) *this = Bstr(other);
    return *this;
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    // The old string ends up in other and is freed by its destructor.
    std::swap(bstr_, other.bstr_);
    return *this;
}

Bstr Bstr::Attach(BSTR bstr) noexcept {
    Bstr result;
    result.bstr_ = bstr;
    return result;
}

Bstr Bstr::CopyOf(BSTR bstr) {
    return bstr ? Bstr(std::wstring_view(bstr, SysStringLen(bstr))) : Bstr();
}

BSTR Bstr::Copy() const { return bstr_ ? Allocate(bstr_, SysStringLen(bstr_)) : nullptr; }

BSTR Bstr::Detach() noexcept { return std::exchange(bstr_, nullptr); }

BSTR* Bstr::Put() noexcept {
    SysFreeString(std::exchange(bstr_, nullptr));
    return &bstr_;
}

}  // namespace runtime
