#pragma once
// pdfium_x86.dll loaded the way the merge binds it: by name, each function looked up by its export name. The tests
// and the benchmarks under bench/pdfium share it.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "pdfium/bridge/PdfiumApi.h"

namespace pdfium_tests {

struct ModuleFree {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};

class PdfiumLibrary {
public:
    // By the bare name, along the search order, as the merge loads it; or from a path.
    explicit PdfiumLibrary(const wchar_t* library = L"pdfium_x86");

    void(__cdecl* InitLibrary)() = nullptr;
    FPDF_DOCUMENT(__cdecl* CreateNewDocument)() = nullptr;
    FPDF_DOCUMENT(__cdecl* LoadMemDocument)(const void*, int, FPDF_BYTESTRING) = nullptr;
    int(__cdecl* GetPageCount)(FPDF_DOCUMENT) = nullptr;
    FPDF_BOOL(__cdecl* ImportPages)(FPDF_DOCUMENT, FPDF_DOCUMENT, FPDF_BYTESTRING, int) = nullptr;
    unsigned long(__cdecl* GetLastError)() = nullptr;
    FPDF_BOOL(__cdecl* SaveAsCopy)(FPDF_DOCUMENT, FPDF_FILEWRITE*, FPDF_DWORD) = nullptr;
    void(__cdecl* CloseDocument)(FPDF_DOCUMENT) = nullptr;

    bool Loaded() const { return module_ != nullptr; }
    // Loaded, and every one of the eight functions found.
    bool Complete() const;

private:
    std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree> module_;
};

// A document handle that is closed on every path.
class Document {
public:
    Document(const PdfiumLibrary& pdfium, FPDF_DOCUMENT handle) : pdfium_(&pdfium), handle_(handle) {}
    ~Document() { pdfium_->CloseDocument(handle_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    FPDF_DOCUMENT get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    const PdfiumLibrary* pdfium_;
    FPDF_DOCUMENT handle_;
};

// Collects what FPDF_SaveAsCopy writes; can be told to refuse one block.
struct MemoryWriter : FPDF_FILEWRITE {
    MemoryWriter();
    std::string bytes;
    std::vector<unsigned long> sizes;  // of every block, the refused one included
    int blocks = 0;
    int refuseBlock = -1;  // 1-based number of the block to refuse, -1 for none
    // Checked on every call: the callback must get the caller's own record back, not a copy of it.
    static constexpr unsigned Signature = 0x57524954;
    unsigned signature = Signature;
};

}  // namespace pdfium_tests
