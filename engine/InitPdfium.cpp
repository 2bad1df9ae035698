#include "InitPdfium.h"

#include <string>

#include "CallLog.h"
#include "ExternalDeclarations.h"
#include "ModuleState.h"

namespace engine {

namespace {

// Looking for PDFium in a "win32" folder beside our own file stays switched off: the library is found by the
// ordinary search order only, and AddDllDirectory is never called.
constexpr bool SearchOwnWin32Folder = false;

std::wstring OwnFolder() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnFolder), &self);
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.rfind(L'\\') == std::wstring::npos ? 0 : path.rfind(L'\\'));
}

}  // namespace

void InitPdfium() {
    if (PdfiumInitialized) return;
    if constexpr (SearchOwnWin32Folder) declared::AddDllDirectory((OwnFolder() + L"\\win32").c_str());
    // A failed binding leaves here, before the flag is set and before anything is logged.
    declared::FPDF_InitLibrary();
    PdfiumInitialized = true;
    LogMessage(L"Successfully initialized pdfium...");
}

}  // namespace engine
