#include "CallLog.h"

#include <array>

#include "ExternalDeclarations.h"
#include "ModuleState.h"

namespace engine {

void ResetLog() {
    // Empty but allocated: a client can tell a reset log from one that no call has touched yet.
    LastErrorText = runtime::Bstr(std::wstring_view());
    LogText = runtime::Bstr(std::wstring_view());
}

void LogMessage(std::wstring_view message) {
    runtime::Bstr last(message);
    std::wstring log;
    log.reserve(LogText.View().size() + message.size() + 2);
    log.append(LogText.View()).append(message).append(L"\r\n");
    runtime::Bstr newLog(log);
    // Both strings are built before either is replaced, so a failed allocation leaves the old pair intact.
    LastErrorText = std::move(last);
    LogText = std::move(newLog);
}

std::wstring FpdfErrorName(int32_t code) {
    static constexpr std::array<const wchar_t*, 9> names = {
        L"FPDF_ERR_SUCCESS", L"FPDF_ERR_UNKNOWN",  L"FPDF_ERR_FILE",    L"FPDF_ERR_FORMAT",   L"FPDF_ERR_PASSWORD",
        L"FPDF_ERR_SECURITY", L"FPDF_ERR_PAGE",   L"FPDF_ERR_XFALOAD", L"FPDF_ERR_XFALAYOUT"};
    if (code >= 0 && code < static_cast<int32_t>(names.size())) return names[code];
    return L"(unknown: " + MessageNumber(code) + L")";
}

std::wstring SystemErrorText(int32_t code) {
    constexpr DWORD FromSystemIgnoringInserts = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    constexpr DWORD BufferLength = 260;
    std::array<wchar_t, BufferLength> buffer{};
    DWORD noInserts = 0;
    DWORD length = declared::FormatMessageW(FromSystemIgnoringInserts, nullptr, static_cast<DWORD>(code), 0,
                                            buffer.data(), BufferLength, &noInserts);
    // A code without a message, and a message too long for the buffer, both come back as 0.
    return std::wstring(buffer.data(), length);
}

std::wstring MessageNumber(int32_t value) { return std::to_wstring(value); }

}  // namespace engine
