// Document handles given to callers: records the bridge owns and can check, never module addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "session/DocumentRecipes.h"
#include "PdfiumApi.h"

struct FpdfDocumentRecord {
    uint32_t generation;  // the instance the document lives in; 0 or an older one: the document is dead
    uint32_t document;    // PDFium's handle inside the module
    uint32_t bytes;       // the file bytes PDFium reads from, kept until the document is closed; 0 for none
    pdfium_bridge::RecipePointer recipe;  // how to make it again; null when it cannot be
};

namespace pdfium_bridge {

// A new record for a document of the live instance; null when memory for it is short.
FPDF_DOCUMENT AddDocumentRecord(uint32_t document, uint32_t bytes, RecipePointer recipe);

// The record behind a handle, or null for a handle this library did not give out or already closed.
FpdfDocumentRecord* FindDocumentRecord(FPDF_DOCUMENT handle);

// True when the record's document lives in the current instance.
bool IsLiveDocument(const FpdfDocumentRecord& record);

void RemoveDocumentRecord(FpdfDocumentRecord* record);

// True while a document of the current instance is open.
bool AnyLiveDocument();

// The records of documents that lived in the instance of that generation.
std::vector<FpdfDocumentRecord*> DocumentRecordsOf(uint32_t generation);

}  // namespace pdfium_bridge
