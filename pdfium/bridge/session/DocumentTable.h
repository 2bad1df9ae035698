// Document handles given to callers: records the bridge owns and can check, never module addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "CallResult.h"
#include "PdfiumApi.h"
#include "instance/PdfiumCalls.h"
#include "session/DocumentRecipes.h"

struct FpdfDocumentRecord {
    uint32_t generation;                  // the instance the document lives in; 0: the document is dead
    pdfium_bridge::ModuleDocument made;   // the document in that instance, and the file bytes it reads
    pdfium_bridge::RecipePointer recipe;  // how to make it again; null when it cannot be
    // Why a dead document died: Trapped (its instance trapped, or it could not be made again) or OutOfMemory.
    pdfium_bridge::CallResult lostTo = pdfium_bridge::CallResult::Ok;
};

namespace pdfium_bridge {

class DocumentTable {
public:
    // A new record for a document of the instance of that generation; OutOfMemory when memory for it is short.
    Expected<FPDF_DOCUMENT> Add(uint32_t generation, const ModuleDocument& made, RecipePointer recipe);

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
