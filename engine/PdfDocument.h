#pragma once
// Owner of one PDFium document handle, closed through the bound FPDF_CloseDocument on every way out.
#include <utility>

#include "ExternalDeclarations.h"

namespace engine {

class PdfDocument {
public:
    PdfDocument() noexcept = default;
    explicit PdfDocument(FpdfDocument document) noexcept : document_(document) {}
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    // PDFium accepts a null document, and the merge relies on that: a source that was read but never opened
    // is still closed. A destructor must not throw, so a failure here (a binding that cannot be made) is lost;
    // Close is the way to close with errors reported.
    ~PdfDocument() {
        if (closed_) return;
        try {
            declared::FPDF_CloseDocument(document_);
        } catch (...) {
        }
    }

    FpdfDocument Get() const noexcept { return document_; }
    explicit operator bool() const noexcept { return document_ != nullptr; }
    // Takes a newly opened document; only while nothing is held.
    void Adopt(FpdfDocument document) noexcept { document_ = document; }

    void Close() {
        closed_ = true;
        declared::FPDF_CloseDocument(std::exchange(document_, nullptr));
    }

private:
    FpdfDocument document_ = nullptr;
    bool closed_ = false;
};

}  // namespace engine
