#pragma once
// A text argument for PDFium: a NUL-terminated copy in the system ANSI code page, alive for one call.
#include <optional>
#include <string>
#include <string_view>

#include "runtime/Bstr.h"

namespace engine {

class AnsiText {
public:
    // A null string stays null, so PDFium gets no text at all; an empty one gives an empty text.
    explicit AnsiText(const runtime::Bstr& text);
    explicit AnsiText(std::wstring_view text);
    const char* Get() const noexcept { return text_ ? text_->c_str() : nullptr; }

private:
    std::optional<std::string> text_;
};

}  // namespace engine
