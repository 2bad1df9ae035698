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

#include "tests/pdfium/PdfiumLibrary.h"

namespace {

// The library's write target, which also records how many blocks the save handed over, their
// smallest and largest sizes and the total bytes.
struct FileWriter : FPDF_FILEWRITE {
    HANDLE file;
    unsigned long blocks = 0;
    unsigned long smallest = 0;
    unsigned long largest = 0;
    unsigned long long bytes = 0;
};

int __cdecl WriteToFile(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto& writer = *static_cast<FileWriter*>(self);
    // The first block sets smallest outright, since the zero it starts at would otherwise win
    // every min.
    writer.smallest = writer.blocks == 0 ? size : std::min(writer.smallest, size);
    writer.largest = std::max(writer.largest, size);
    ++writer.blocks;
    writer.bytes += size;
    DWORD written = 0;
    // The library gets WriteFile's result directly, nonzero on success.
    return WriteFile(writer.file, data, size, &written, nullptr);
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
    const pdfium_tests::PdfiumLibrary pdfium;
    if (!pdfium.Complete()) {
        std::fprintf(stderr, "pdfium_x86.dll not found\n");
        return 1;
    }
    const auto init = pdfium.InitLibrary;
    const auto create = pdfium.CreateNewDocument;
    const auto load = pdfium.LoadMemDocument;
    const auto count = pdfium.GetPageCount;
    const auto import = pdfium.ImportPages;
    const auto save = pdfium.SaveAsCopy;
    const auto close = pdfium.CloseDocument;

    // Init is timed apart from the merge that follows.
    auto start = std::chrono::steady_clock::now();
    init();
    const double initMs = MillisecondsSince(start);

    start = std::chrono::steady_clock::now();
    FPDF_DOCUMENT merged = create();
    std::vector<std::string> inputs;
    for (int i = 2; i < argc; ++i) {
        // The file's bytes stay in inputs, so the memory the loaded document reads from outlives
        // close(source).
        std::ifstream in(argv[i], std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        FPDF_DOCUMENT source = load(inputs.back().data(), static_cast<int>(inputs.back().size()), nullptr);
        // Passing count(merged) as the insert index puts the new pages after all earlier ones; a
        // null page range imports every page.
        if (source == nullptr || !import(merged, source, nullptr, count(merged))) {
            std::fprintf(stderr, "cannot merge %s\n", argv[i]);
            return 1;
        }
        close(source);
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Aggregate initialisation: version 1 and the callback fill the FPDF_FILEWRITE base, file
    // takes the handle, and the counters keep their zero defaults.
    FileWriter writer{{1, &WriteToFile}, file};
    const bool saved = save(merged, &writer, FPDF_NO_INCREMENTAL) != 0;
    CloseHandle(file);
    // The page count is read after saving but before the merged document is closed.
    const int pages = count(merged);
    close(merged);
    // merge_ms covers creating, loading, importing, saving and closing, but not init.
    const double mergeMs = MillisecondsSince(start);
    std::printf("init_ms %.1f\nmerge_ms %.1f\npages %d\n", initMs, mergeMs, pages);
    std::printf("blocks %lu\nblock_smallest %lu\nblock_largest %lu\nbytes %llu\n", writer.blocks, writer.smallest,
                writer.largest, writer.bytes);
    // Only the save's result decides the exit code here; a failed load or import has already
    // exited with 1.
    return saved ? 0 : 1;
}
