// Calls MergePDFs of TevraFascilo.dll the way a client does, without registration: the class object comes
// straight from the DLL. The first call of the process (which loads and starts PDFium) is timed apart from
// the warm calls after it, and the harness reads the process's memory before the first call and after each phase.
// usage: mergepdfs_bench.exe <folder of the DLLs> <warm calls> <output.pdf> <input.pdf>...
#include <windows.h>
#include <initguid.h>
#include <oleauto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TevraFascilo.h"

namespace {

// Tells the harness that a phase has ended and waits for its go-ahead on stdin. The harness reads the process's
// memory meanwhile: under Wine the process is a Linux process, whose peak the kernel keeps (VmHWM), while the
// counters Windows offers report only the current private usage there, not a peak.
void Checkpoint(const char* phase) {
    std::printf("checkpoint %s\n", phase);
    std::fflush(stdout);
    char line[16];
    // At the end of input nobody is there to wait for.
    static_cast<void>(std::fgets(line, sizeof line, stdin));
}

// One MergePDFs call; its time in milliseconds, or a negative figure when the merge failed.
double TimedMerge(_Fasciler& fasciler, const std::wstring& inputs, const std::wstring& output) {
    BSTR list = SysAllocString(inputs.c_str());
    BSTR out = SysAllocString(output.c_str());
    VARIANT_BOOL merged = VARIANT_FALSE;
    const auto start = std::chrono::steady_clock::now();
    const HRESULT result = fasciler.MergePDFs(&list, &out, nullptr, &merged);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    SysFreeString(list);
    SysFreeString(out);
    if (FAILED(result) || merged != VARIANT_TRUE) {
        BSTR log = nullptr;
        if (SUCCEEDED(fasciler.GetLogs(&log)) && log != nullptr) std::fwprintf(stderr, L"%ls\n", log);
        SysFreeString(log);
        return -1;
    }
    return ms;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: mergepdfs_bench.exe <dll folder> <warm calls> <output.pdf> <input.pdf>...\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const int warmCalls = _wtoi(argv[2]);
    const std::wstring output = argv[3];
    std::wstring inputs = argv[4];
    for (int i = 5; i < argc; ++i) inputs += std::wstring(L",") + argv[i];

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    // PDFium is loaded by bare name on the first merge: from the server's own folder.
    SetDllDirectoryW(folder.c_str());
    HMODULE server = LoadLibraryW((folder + L"\\TevraFascilo.dll").c_str());
    if (server == nullptr) {
        std::fprintf(stderr, "TevraFascilo.dll not found\n");
        return 1;
    }
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    const auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(server, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    _Fasciler* fasciler = nullptr;
    if (getClassObject == nullptr ||
        FAILED(getClassObject(CLSID_Fasciler, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID__Fasciler, reinterpret_cast<void**>(&fasciler)))) {
        std::fprintf(stderr, "no Fasciler object\n");
        return 1;
    }
    factory->Release();

    Checkpoint("before");
    const double first = TimedMerge(*fasciler, inputs, output);
    std::printf("first_ms %.2f\n", first);
    Checkpoint("first");
    bool ok = first >= 0;
    for (int i = 0; i < warmCalls && ok; ++i) {
        const double warm = TimedMerge(*fasciler, inputs, output);
        std::printf("warm_ms %.2f\n", warm);
        ok = warm >= 0;
    }
    Checkpoint("all");
    fasciler->Release();
    CoUninitialize();
    return ok ? 0 : 1;
}
