/*
 * Loads the library and looks up its eight exports by name into the function pointers, which
 * Complete checks as a whole. WriteToMemory is the write callback every MemoryWriter installs: it
 * counts each block and records its size before it may refuse it.
 */
#include "PdfiumLibrary.h"

namespace pdfium_tests {
namespace {

template <typename Function>
void Bind(HMODULE module, const char* name, Function& target) {
    // A missing export leaves the pointer null, which Complete then reports as false.
    target = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int __cdecl WriteToMemory(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto* writer = static_cast<MemoryWriter*>(self);
    if (writer->signature != MemoryWriter::Signature) {
        return 0;
    }
    ++writer->blocks;
    writer->sizes.push_back(size);
    // Counting happens first, so a refused block still shows in blocks and sizes; refuseBlock -1
    // never matches, since counting starts at 1.
    if (writer->blocks == writer->refuseBlock) {
        return 0;
    }
    writer->bytes.append(static_cast<const char*>(data), size);
    return 1;
}

}  // namespace

PdfiumLibrary::PdfiumLibrary(const wchar_t* library) : module_(LoadLibraryW(library)) {
    HMODULE module = module_.get();
    if (module == nullptr) {
        // A failed load leaves every function pointer null and Loaded false.
        return;
    }
    Bind(module, "FPDF_InitLibrary", InitLibrary);
    Bind(module, "FPDF_CreateNewDocument", CreateNewDocument);
    Bind(module, "FPDF_LoadMemDocument", LoadMemDocument);
    Bind(module, "FPDF_GetPageCount", GetPageCount);
    Bind(module, "FPDF_ImportPages", ImportPages);
    Bind(module, "FPDF_GetLastError", GetLastError);
    Bind(module, "FPDF_SaveAsCopy", SaveAsCopy);
    Bind(module, "FPDF_CloseDocument", CloseDocument);
}

bool PdfiumLibrary::Complete() const {
    return Loaded() && InitLibrary && CreateNewDocument && LoadMemDocument && GetPageCount && ImportPages &&
           GetLastError && SaveAsCopy && CloseDocument;
}

MemoryWriter::MemoryWriter() : FPDF_FILEWRITE{1, &WriteToMemory} {}

}  // namespace pdfium_tests
