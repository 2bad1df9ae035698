// Document handles given to callers: records the bridge owns and can check, never module addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "CallResult.h"
#include "PdfiumApi.h"
#include "session/DocumentRecipes.h"

struct FpdfDocumentRecord {
    uint32_t generation;  // the instance the document lives in; 0 or an older one: the document is dead
    uint32_t document;    // PDFium's handle inside the module
    uint32_t bytes;       // the file bytes PDFium reads from, held until the document is closed; 0 for none
    pdfium_bridge::RecipePointer recipe;  // how to make it again; null when it cannot be
};

namespace pdfium_bridge {

class DocumentTable {
public:
    // A new record for a document of the instance of that generation; OutOfMemory when memory for it is short.
    Expected<FPDF_DOCUMENT> Add(uint32_t generation, uint32_t document, uint32_t bytes, RecipePointer recipe);

    // The record behind a handle, or null for a handle this library did not give out or already closed.
    FpdfDocumentRecord* Find(FPDF_DOCUMENT handle) const;

    void Remove(FpdfDocumentRecord* record);

    // The records of documents that live in the instance of that generation.
    std::vector<FpdfDocumentRecord*> RecordsOf(uint32_t generation) const;

    // True while a document of the instance of that generation is open.
    bool AnyOf(uint32_t generation) const;

private:
    std::unordered_map<FpdfDocumentRecord*, std::unique_ptr<FpdfDocumentRecord>> records_;
};

}  // namespace pdfium_bridge
