#pragma once
// A modal text prompt: the prompt text, a masked single-line entry, OK and Cancel.
#include <string>
#include <string_view>

namespace runtime {

// Control identifiers, so that automation (and tests) can find the parts of the dialog.
inline constexpr int InputBoxPromptId = 1000;
inline constexpr int InputBoxEntryId = 1001;
// The buttons are IDOK and IDCANCEL, so that Enter, Escape and the close box work as in any dialog.

// Shows the prompt modally on the calling thread, owned by the thread's active window if it has one.
// OK returns the entry (possibly empty); Cancel, Escape and the close box return "".
// Raises a RuntimeError when the dialog cannot be created.
std::wstring InputBox(std::wstring_view prompt, std::wstring_view title);

}  // namespace runtime
