/*
 * Defines the shared merge state; each variable starts null, nullopt or false until a call sets
 * it.
 */
#include "ModuleState.h"

namespace engine {

std::optional<InputTable> FileTable;
runtime::Bstr LogText;
runtime::Bstr LastErrorText;
runtime::Bstr CurrentPassword;
runtime::Bstr PromptLine1;
runtime::Bstr PromptLine2;
runtime::Bstr PromptTitle;
// OutputWriteBlock refuses every write while this is null.
HANDLE OutputHandle = nullptr;
bool PdfiumInitialized = false;

}  // namespace engine
