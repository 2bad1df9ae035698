// Merges PDF files through pdfium_x86.dll the way the merge engine does (whole files from memory, every
// page imported, the result written block by block with WriteFile) and prints the times it measured and the
// blocks the library handed to the write callback.
// usage: merge_bench.exe <output.pdf> <input.pdf>...
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdfium/bridge/PdfiumApi.h"

namespace {

struct FileWriter : FPDF_FILEWRITE {
    HANDLE file;
    unsigned long blocks = 0;
    unsigned long smallest = 0;
    unsigned long largest = 0;
    unsigned long long bytes = 0;
};

int __cdecl WriteToFile(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto& writer = *static_cast<FileWriter*>(self);
    writer.smallest = writer.blocks == 0 ? size : std::min(writer.smallest, size);
    writer.largest = std::max(writer.largest, size);
    ++writer.blocks;
    writer.bytes += size;
    DWORD written = 0;
    return WriteFile(writer.file, data, size, &written, nullptr);
}

template <typename Function>
Function Bind(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: merge_bench.exe <output.pdf> <input.pdf>...\n");
        return 2;
    }
    HMODULE pdfium = LoadLibraryW(L"pdfium_x86");
    if (pdfium == nullptr) {
        std::fprintf(stderr, "pdfium_x86.dll not found\n");
        return 1;
    }
    const auto init = Bind<void(__cdecl*)()>(pdfium, "FPDF_InitLibrary");
    const auto create = Bind<FPDF_DOCUMENT(__cdecl*)()>(pdfium, "FPDF_CreateNewDocument");
    const auto load = Bind<FPDF_DOCUMENT(__cdecl*)(const void*, int, FPDF_BYTESTRING)>(pdfium, "FPDF_LoadMemDocument");
    const auto count = Bind<int(__cdecl*)(FPDF_DOCUMENT)>(pdfium, "FPDF_GetPageCount");
    const auto import = Bind<FPDF_BOOL(__cdecl*)(FPDF_DOCUMENT, FPDF_DOCUMENT, FPDF_BYTESTRING, int)>(pdfium, "FPDF_ImportPages");
    const auto save = Bind<FPDF_BOOL(__cdecl*)(FPDF_DOCUMENT, FPDF_FILEWRITE*, FPDF_DWORD)>(pdfium, "FPDF_SaveAsCopy");
    const auto close = Bind<void(__cdecl*)(FPDF_DOCUMENT)>(pdfium, "FPDF_CloseDocument");

    auto start = std::chrono::steady_clock::now();
    init();
    const double initMs = MillisecondsSince(start);

    start = std::chrono::steady_clock::now();
    FPDF_DOCUMENT merged = create();
    std::vector<std::string> inputs;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        FPDF_DOCUMENT source = load(inputs.back().data(), static_cast<int>(inputs.back().size()), nullptr);
        if (source == nullptr || !import(merged, source, nullptr, count(merged))) {
            std::fprintf(stderr, "cannot merge %s\n", argv[i]);
            return 1;
        }
        close(source);
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    FileWriter writer{{1, &WriteToFile}, file};
    const bool saved = save(merged, &writer, FPDF_NO_INCREMENTAL) != 0;
    CloseHandle(file);
    const int pages = count(merged);
    close(merged);
    const double mergeMs = MillisecondsSince(start);
    std::printf("init_ms %.1f\nmerge_ms %.1f\npages %d\n", initMs, mergeMs, pages);
    std::printf("blocks %lu\nblock_smallest %lu\nblock_largest %lu\nbytes %llu\n", writer.blocks, writer.smallest,
                writer.largest, writer.bytes);
    return saved ? 0 : 1;
}
