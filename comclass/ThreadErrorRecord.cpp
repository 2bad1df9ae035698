#include "ThreadErrorRecord.h"

#include <array>
#include <utility>

namespace comclass {

namespace {

constexpr wchar_t ApplicationDefinedError[] = L"Application-defined or object-defined error";
constexpr HRESULT RunTimeErrorBase = static_cast<HRESULT>(0x800A0000);

// Reports the record of the thread it belongs to. One per thread, never reference-counted: COM may hold it
// for as long as it likes, it reads the record at the moment a client asks.
class ThreadErrorObject final : public IErrorInfo {
public:
    explicit ThreadErrorObject(ErrorRecord& record) : record_(record) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IErrorInfo)) {
            *out = static_cast<IErrorInfo*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* out) override { return CopyOut(record_.Source, out); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* out) override { return CopyOut(record_.Description, out); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* out) override { return CopyOut(record_.HelpFile, out); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* out) override {
        if (!out) return E_POINTER;
        *out = record_.HelpContext;
        return S_OK;
    }

private:
    static HRESULT CopyOut(const runtime::Bstr& text, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (text.IsNull()) return S_OK;
        *out = SysAllocStringLen(text.Get(), SysStringLen(text.Get()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    ErrorRecord& record_;
};

struct ThreadErrorState {
    ErrorRecord record;
    ThreadErrorObject object{record};
};

ThreadErrorState& ThisThread() {
    thread_local ThreadErrorState state;
    return state;
}

// The system's message for an HRESULT in the user's language, without its closing line break; empty if none.
std::wstring SystemMessage(HRESULT hr) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    if (message.ends_with(L"\r\n")) message.resize(message.size() - 2);
    else if (message.ends_with(L"\n")) message.resize(message.size() - 1);
    return message;
}

std::wstring TextOfNumber(int32_t number) {
    std::wstring text = ErrorNumberText(number);
    return text.empty() ? ApplicationDefinedError : text;
}

}  // namespace

ErrorRecord& ThreadErrorRecord() { return ThisThread().record; }

IErrorInfo* ThreadErrorInfo() { return &ThisThread().object; }

std::wstring ErrorNumberText(int32_t number) {
    static constexpr std::array<std::pair<int32_t, const wchar_t*>, 11> texts = {{
        {5, L"Invalid procedure call or argument"},
        {6, L"Overflow"},
        {7, L"Out of memory"},
        {9, L"Subscript out of range"},
        {11, L"Division by zero"},
        {13, L"Type mismatch"},
        {91, L"Object variable or With block variable not set"},
        {94, L"Invalid use of Null"},
        {438, L"Object doesn't support this property or method"},
        {445, L"Object doesn't support this action"},
        {448, L"Named argument not found"},
    }};
    for (const auto& [n, text] : texts)
        if (n == number) return text;
    return {};
}

int32_t ErrorNumberOfHResult(HRESULT hr) {
    switch (hr) {
        case DISP_E_TYPEMISMATCH: return 13;
        case DISP_E_MEMBERNOTFOUND: return 438;
        case DISP_E_BADVARTYPE: return 458;
        case DISP_E_OVERFLOW: return 6;
        case DISP_E_PARAMNOTFOUND: return 448;
        case DISP_E_DIVBYZERO: return 11;
        case E_INVALIDARG: return 5;
        default: break;
    }
    // The facility of the run-time's own numbers, FACILITY_CONTROL with the severity bit.
    if ((static_cast<uint32_t>(hr) & 0xFFFF0000u) == static_cast<uint32_t>(RunTimeErrorBase))
        return static_cast<int32_t>(static_cast<uint32_t>(hr) & 0xFFFFu);
    return hr;
}

HRESULT RaiseToClient(const runtime::RuntimeError& error) {
    ErrorRecord fresh;
    HRESULT result = E_FAIL;
    std::wstring description = error.description();
    switch (error.kind()) {
        case runtime::RuntimeError::Kind::Number:
            fresh.Number = error.value();
            result = static_cast<HRESULT>(static_cast<uint32_t>(RunTimeErrorBase) + static_cast<uint32_t>(error.value()));
            if (description.empty()) description = TextOfNumber(fresh.Number);
            break;
        case runtime::RuntimeError::Kind::HResult:
            result = error.value();
            fresh.Number = ErrorNumberOfHResult(result);
            if (description.empty()) {
                if (fresh.Number != result) {
                    description = TextOfNumber(fresh.Number);
                } else {
                    description = SystemMessage(result);
                    if (description.empty()) description = ApplicationDefinedError;
                }
            }
            break;
        case runtime::RuntimeError::Kind::Binding:
            result = runtime::RuntimeError::BindingHResult;
            fresh.Number = result;
            break;
    }
    fresh.Description = runtime::Bstr(description);
    ThreadErrorRecord() = std::move(fresh);
    SetErrorInfo(0, ThreadErrorInfo());
    return result;
}

}  // namespace comclass
