// Merges PDF files through the merge engine itself (the code the DLL ships) in one process and prints the
// time of the merge and the process's peak memory.
// usage: engine_bench.exe <output.pdf> <input.pdf>...
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/CallLog.h"
#include "engine/InitPdfium.h"
#include "engine/MergePdfFiles.h"
#include "engine/ModuleState.h"
#include "engine/PromptTexts.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: engine_bench.exe <output.pdf> <input.pdf> <input.pdf>...\n");
        return 2;
    }
    engine::InputTable inputs;
    for (int i = 2; i < argc; ++i) {
        std::wstring path = argv[i];
        inputs.push_back({path, path.substr(path.find_last_of(L"\\/") + 1), {}});
    }
    engine::SetPromptLanguage(0x0409);
    engine::ResetLog();
    engine::InitPdfium();  // once per process, not part of a merge

    auto start = std::chrono::steady_clock::now();
    int32_t result = engine::MergePdfFiles(argv[1], inputs, false);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    std::printf("result=%d merge_ms=%.1f peak_working_set=%zu peak_private=%zu\n", result, ms,
                static_cast<size_t>(counters.PeakWorkingSetSize), static_cast<size_t>(counters.PagefileUsage));
    if (result != 0) std::fwprintf(stderr, L"%ls", engine::LogText.View().data());
    return result == 0 ? 0 : 1;
}
