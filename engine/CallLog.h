#pragma once
// The log of one MergePDFs call and the texts that messages insert.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

void ResetLog();
void LogMessage(std::wstring_view message);

// PDFium's error-constant name for a code, "(unknown: N)" for any other value.
std::wstring FpdfErrorName(int32_t code);
// The system's message for a Win32 code or HRESULT, with its own line ending; empty when there is none.
std::wstring SystemErrorText(int32_t code);
// A number as messages show it: signed 32-bit decimal, no grouping, in every locale.
std::wstring MessageNumber(int32_t value);

}  // namespace engine
