#pragma once
// Owner of a COM string. A null BSTR and an allocated empty one are different values here, because callers
// can tell them apart (a log that was never reset is null, a reset one is empty); both read as "".
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

namespace runtime {

class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::wstring_view text);  // always allocates, also for an empty view
    Bstr(const Bstr& other);
    Bstr(Bstr&& other) noexcept : bstr_(other.bstr_) { other.bstr_ = nullptr; }
    Bstr& operator=(const Bstr& other);
    Bstr& operator=(Bstr&& other) noexcept;
    ~Bstr() { SysFreeString(bstr_); }

    // Takes ownership of a BSTR someone handed us.
    static Bstr Attach(BSTR bstr) noexcept;
    // A copy of a BSTR we do not own; a null one stays null.
    static Bstr CopyOf(BSTR bstr);

    bool IsNull() const noexcept { return bstr_ == nullptr; }
    std::wstring_view View() const noexcept { return {bstr_ ? bstr_ : L"", SysStringLen(bstr_)}; }
    std::wstring Str() const { return std::wstring(View()); }
    BSTR Get() const noexcept { return bstr_; }
    // A new copy for an [out] parameter; a null string is handed out as null, without an allocation.
    BSTR Copy() const;
    BSTR Detach() noexcept;
    // Frees what is held and gives the slot to an API that writes a new BSTR into it.
    BSTR* Put() noexcept;

private:
    BSTR bstr_ = nullptr;
};

}  // namespace runtime
