#pragma once
// The merge component's process-wide state. Instances of the COM class hold no fields: every call of every
// instance, on every thread, works on these variables. The engine takes no lock: the COM methods that reach it
// take turns across the process, so no two calls ever work on them at once.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/Bstr.h"

namespace engine {

// One input of a call.
struct InputFile {
    std::wstring FullPath;   // the list item exactly as the caller wrote it
    std::wstring FileName;   // the text after its last backslash, the whole item when it has none
    std::wstring PageRange;  // a page-range string; empty means all pages (the COM method never fills it)
};

// Unallocated (nullopt) until a call keeps its first input; afterwards the inputs of the last call that kept any.
using InputTable = std::vector<InputFile>;
extern std::optional<InputTable> FileTable;

// Strings start null; ResetLog makes the log texts empty but non-null.
extern runtime::Bstr LogText;
extern runtime::Bstr LastErrorText;
extern runtime::Bstr CurrentPassword;
extern runtime::Bstr PromptLine1;
extern runtime::Bstr PromptLine2;
extern runtime::Bstr PromptTitle;

// The output file being written; still holds the closed handle's value after the merge closed it.
extern HANDLE OutputHandle;
extern bool PdfiumInitialized;

}  // namespace engine
