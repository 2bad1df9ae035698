// Times every call into pdfium_x86.dll while merging PDF files the way the merge engine does (each input read
// whole and opened from memory, its page count taken, all its pages imported at the end of the new document,
// the source closed; then one save without incremental update through a write callback that writes a file),
// so that a per-call time bound can be sized from the bytes each call was handed.
//
// Prints one line per call: "<kind> <bytes> <milliseconds>", where bytes is what the call works on:
//   load, count, import, close   the input's size (import: the source document's)
//   save, close_merged           the bytes the save wrote
//   init, create                 0
// A failed call prints "failed <kind> <input>" on stderr and the program exits with 1.
//
// usage: call_times.exe <pdfium_x86.dll> <output.pdf> <list file: one input path a line>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/pdfium/PdfiumLibrary.h"

namespace {

struct FileWriter : FPDF_FILEWRITE {
    HANDLE file = INVALID_HANDLE_VALUE;
    unsigned long long bytes = 0;
};

int __cdecl WriteToFile(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto& writer = *static_cast<FileWriter*>(self);
    DWORD written = 0;
    if (!WriteFile(writer.file, data, size, &written, nullptr) || written != size) return 0;
    writer.bytes += size;
    return 1;
}

class Stopwatch {
public:
    Stopwatch() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    double Milliseconds() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return 1000.0 * static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency_.QuadPart);
    }

private:
    LARGE_INTEGER frequency_;
    LARGE_INTEGER start_;
};

// Runs one call, prints its line and returns what it returned.
template <typename Call>
auto Timed(const char* kind, unsigned long long bytes, Call call) {
    Stopwatch watch;
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        std::printf("%s %llu %.3f\n", kind, bytes, watch.Milliseconds());
    } else {
        auto result = call();
        std::printf("%s %llu %.3f\n", kind, bytes, watch.Milliseconds());
        return result;
    }
}

bool ReadWhole(const std::string& path, std::vector<char>& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool read = GetFileSizeEx(file, &size) && size.QuadPart < 0x7fffffff;
    if (read) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        read = bytes.empty() ||
               (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
    }
    CloseHandle(file);
    return read;
}

std::vector<std::string> ReadList(const char* path) {
    std::vector<std::string> lines;
    std::vector<char> text;
    if (!ReadWhole(path, text)) return lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: call_times.exe <pdfium_x86.dll> <output.pdf> <list file>\n");
        return 2;
    }
    const std::vector<std::string> inputs = ReadList(argv[3]);
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs listed in %s\n", argv[3]);
        return 2;
    }
    const pdfium_tests::PdfiumLibrary pdfium(std::filesystem::path(argv[1]).wstring().c_str());
    if (!pdfium.Complete()) {
        std::fprintf(stderr, "cannot load %s with its eight functions (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    const auto init = pdfium.InitLibrary;
    const auto create = pdfium.CreateNewDocument;
    const auto load = pdfium.LoadMemDocument;
    const auto count = pdfium.GetPageCount;
    const auto import = pdfium.ImportPages;
    const auto save = pdfium.SaveAsCopy;
    const auto lastError = pdfium.GetLastError;
    const auto close = pdfium.CloseDocument;

    Timed("init", 0, init);
    FPDF_DOCUMENT merged = Timed("create", 0, create);
    if (merged == nullptr) {
        std::fprintf(stderr, "failed create\n");
        return 1;
    }
    int pageTotal = 0;
    std::vector<char> bytes;
    for (const std::string& path : inputs) {
        if (!ReadWhole(path, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const unsigned long long size = bytes.size();
        FPDF_DOCUMENT source =
            Timed("load", size, [&] { return load(bytes.data(), static_cast<int>(bytes.size()), nullptr); });
        if (source == nullptr) {
            std::fprintf(stderr, "failed load %s (error %lu)\n", path.c_str(), lastError());
            return 1;
        }
        const int pages = Timed("count", size, [&] { return count(source); });
        if (pages <= 0 || !Timed("import", size, [&] { return import(merged, source, nullptr, pageTotal); })) {
            std::fprintf(stderr, "failed import %s (pages %d, error %lu)\n", path.c_str(), pages, lastError());
            return 1;
        }
        pageTotal += pages;
        Timed("close", size, [&] { close(source); });
    }

    FileWriter writer;
    writer.version = 1;
    writer.WriteBlock = &WriteToFile;
    writer.file = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer.file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    // The save's line is printed after the call, once the bytes it wrote are known.
    Stopwatch saveWatch;
    const bool saved = save(merged, &writer, FPDF_NO_INCREMENTAL) != 0;
    const double saveMs = saveWatch.Milliseconds();
    CloseHandle(writer.file);
    if (!saved) {
        std::fprintf(stderr, "failed save (error %lu)\n", lastError());
        return 1;
    }
    std::printf("save %llu %.3f\n", writer.bytes, saveMs);
    Timed("close_merged", writer.bytes, [&] { close(merged); });
    std::printf("pages %d\n", pageTotal);
    return 0;
}
