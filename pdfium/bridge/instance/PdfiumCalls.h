// The document operations inside the module that the exports and the rebuild of documents share. Each runs one
// module call on the live instance (see ModuleThread.h) and returns false when that call trapped or was
// stopped: the instance is then never to be used again. A module heap that ran short sets outOfMemory.
#pragma once

#include <cstdint>

#include "session/DocumentRecipes.h"
#include "session/InputCopy.h"

namespace pdfium_bridge {

// A document inside the module: PDFium's handle, and the module address of the file bytes it reads (0 for none).
struct ModuleDocument {
    uint32_t document;
    uint32_t bytes;
};

// Where the bytes of a document to load come from: the caller's buffer, or a kept copy.
struct DocumentBytes {
    const void* data;
    const InputCopy* kept;
    uint32_t size;
};

// document stays 0 when PDFium made none.
bool CreateInModule(ModuleDocument& created);

// loaded.document stays 0 when PDFium refused the bytes. With recipe, the recipe of a document loaded from the
// caller's bytes is made while the module reads them.
bool LoadInModule(const DocumentBytes& bytes, const char* password, ModuleDocument& loaded, bool& outOfMemory,
                  RecipePointer* recipe = nullptr);

// pagesInserted: how many pages the destination gained, also when PDFium failed part-way.
bool ImportInModule(uint32_t destination, uint32_t source, const char* range, int index, bool& imported,
                    int& pagesInserted, bool& outOfMemory);

bool CloseInModule(const ModuleDocument& document);

}  // namespace pdfium_bridge
