#include "AnsiText.h"

#include <windows.h>

namespace engine {

namespace {
// Characters the code page lacks become its default character; no flags, so nothing else changes.
std::string ToAnsi(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, result.data(), size, nullptr, nullptr);
    return result;
}
}  // namespace

AnsiText::AnsiText(const runtime::Bstr& text) {
    if (!text.IsNull()) text_ = ToAnsi(text.View());
}

AnsiText::AnsiText(std::wstring_view text) : text_(ToAnsi(text)) {}

}  // namespace engine
