#include "ThreadErrorRecord.h"

#include <array>
#include <new>
#include <utility>

#include "runtime/QueryInterface.h"
#include "runtime/ReferenceCount.h"

namespace comclass {

namespace {

constexpr wchar_t ApplicationDefinedError[] = L"Application-defined or object-defined error";
constexpr HRESULT RunTimeErrorBase = static_cast<HRESULT>(0x800A0000);

// Reports the record of the thread it belongs to, and holds that record. The thread keeps one reference and
// gives it up when it ends; COM, and a client that took the object through GetErrorInfo, hold references of
// their own that may outlast the thread, so the record lives as long as the last of them.
class ThreadErrorObject final : public IErrorInfo {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return runtime::QueryInterfaceFrom(iid, out, {{IID_IUnknown, this}, {IID_IErrorInfo, this}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* out) override { return CopyOut(record_.Source, out); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* out) override { return CopyOut(record_.Description, out); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* out) override { return CopyOut(record_.HelpFile, out); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* out) override {
        if (!out) return E_POINTER;
        *out = record_.HelpContext;
        return S_OK;
    }

    ErrorRecord& Record() noexcept { return record_; }

private:
    static HRESULT CopyOut(const runtime::Bstr& text, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (text.IsNull()) return S_OK;
        *out = SysAllocStringLen(text.Get(), SysStringLen(text.Get()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    ErrorRecord record_;
    runtime::ReferenceCount references_;
};

// The slot that holds each thread's reference to its error object. Fiber-local storage, because its callback
// runs when a thread ends, in a DLL and in a program alike; the slot is given back when the module goes, so
// the callback never outlives the code it points into.
class ThreadSlot {
public:
    ~ThreadSlot() {
        if (index_ != FLS_OUT_OF_INDEXES) FlsFree(index_);
    }

    DWORD Index() {
        if (!InitOnceExecuteOnce(&once_, &ThreadSlot::Allocate, this, nullptr) || index_ == FLS_OUT_OF_INDEXES)
            throw std::bad_alloc();
        return index_;
    }

private:
    static BOOL CALLBACK Allocate(INIT_ONCE*, void* self, void**) {
        static_cast<ThreadSlot*>(self)->index_ = FlsAlloc(&ThreadSlot::ThreadEnded);
        return TRUE;
    }
    static void WINAPI ThreadEnded(void* object) {
        if (object) static_cast<ThreadErrorObject*>(object)->Release();
    }

    INIT_ONCE once_ = INIT_ONCE_STATIC_INIT;
    DWORD index_ = FLS_OUT_OF_INDEXES;
};

ThreadSlot Slot;

ThreadErrorObject& ThisThread() {
    const DWORD index = Slot.Index();
    if (auto* object = static_cast<ThreadErrorObject*>(FlsGetValue(index))) return *object;
    auto* object = new ThreadErrorObject();
    if (!FlsSetValue(index, object)) {
        object->Release();
        throw std::bad_alloc();
    }
    return *object;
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

ErrorRecord& ThreadErrorRecord() { return ThisThread().Record(); }

IErrorInfo* ThreadErrorInfo() { return &ThisThread(); }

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
            // An error raised with a success code (a Windows call that failed without leaving one) must still
            // fail the call.
            result = FAILED(error.value()) ? error.value() : E_FAIL;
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
    if (!FAILED(result)) result = E_FAIL;  // a number so large that the sum wraps into the success range
    fresh.Description = runtime::Bstr(description);
    ThreadErrorRecord() = std::move(fresh);
    SetErrorInfo(0, ThreadErrorInfo());
    return result;
}

}  // namespace comclass
