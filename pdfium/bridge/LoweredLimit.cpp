/*
 * Uses the variable's decimal value in place of limit only when the whole text parses and the
 * value is positive and smaller.
 */
#include "LoweredLimit.h"

#include <windows.h>

#include <cwchar>

namespace pdfium_bridge {

uint64_t LoweredLimit(const wchar_t* variable, uint64_t limit) {
    wchar_t text[24];
    const DWORD length = GetEnvironmentVariableW(variable, text, 24);
    // Zero means unset; 24 or more means the value did not fit the buffer.
    if (length == 0 || length >= 24) {
        return limit;
    }
    wchar_t* end = nullptr;
    const unsigned long long value = std::wcstoull(text, &end, 10);
    return *end == L'\0' && value > 0 && value < limit ? value : limit;
}

}  // namespace pdfium_bridge
