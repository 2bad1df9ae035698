// Merges PDF files with the registered TevraFascilo.Fasciler object, bound early: the interface comes from the
// header that the build generates from the type library's IDL, and every call goes through the vtable.
//   merge.exe <output.pdf> <input.pdf> <input.pdf> [...]    merge into a new file
//   merge.exe /append <first.pdf> <other.pdf> [...]         append the others to the first
// pdfium_x86.dll must be found along the program's DLL search order (its own folder, for example).
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "TevraFascilo.h"

namespace {

// Prints what a failed call left in the thread's error information.
void PrintFailure(const wchar_t* what, HRESULT hr) {
    std::wstring description;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text)) && text != nullptr) description = text;
        SysFreeString(text);
        info->Release();
    }
    std::fwprintf(stderr, L"%ls failed: %ls (0x%08lX)\n", what, description.c_str(), static_cast<unsigned long>(hr));
}

int Merge(_Fasciler* fasciler, int argc, wchar_t** argv) {
    std::wstring inputs = argv[2];
    for (int i = 3; i < argc; ++i) inputs += std::wstring(L"|") + argv[i];
    const bool append = _wcsicmp(argv[1], L"/append") == 0;

    // The method takes its strings by reference and writes the cleaned list back into the first one.
    BSTR list = SysAllocString(inputs.c_str());
    BSTR output = SysAllocString(append ? L"" : argv[1]);
    VARIANT_BOOL merged = VARIANT_FALSE;
    const HRESULT hr = fasciler->MergePDFs(&list, &output, nullptr, &merged);
    SysFreeString(list);
    SysFreeString(output);
    if (FAILED(hr)) {
        PrintFailure(L"MergePDFs", hr);
        return 1;
    }

    // Every message of the call, each ending with CR LF; True does not mean every input was merged.
    BSTR logs = nullptr;
    if (SUCCEEDED(fasciler->GetLogs(&logs)) && logs != nullptr) {
        // The console's text mode adds its own CR to each line end.
        std::wstring text(logs, SysStringLen(logs));
        for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at)) text.erase(at, 1);
        std::wprintf(L"%ls", text.c_str());
    }
    SysFreeString(logs);
    if (merged == VARIANT_TRUE) {
        std::wprintf(L"Merged.\n");
        return 0;
    }
    BSTR last = nullptr;
    if (SUCCEEDED(fasciler->GetLastError(&last))) std::wprintf(L"Not merged: %ls\n", last ? last : L"");
    SysFreeString(last);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fwprintf(stderr, L"usage: merge.exe <output.pdf | /append> <input.pdf> <input.pdf> [...]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int status = 1;
    _Fasciler* fasciler = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_Fasciler, nullptr, CLSCTX_INPROC_SERVER, IID__Fasciler, reinterpret_cast<void**>(&fasciler));
    if (FAILED(hr)) {
        std::fwprintf(stderr, L"TevraFascilo.Fasciler is not registered (0x%08lX): regsvr32 TevraFascilo.dll\n",
                      static_cast<unsigned long>(hr));
    } else {
        status = Merge(fasciler, argc, argv);
        fasciler->Release();
    }
    CoUninitialize();
    return status;
}
