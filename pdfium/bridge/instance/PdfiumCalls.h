// Every call into PDFium, each as one module call on the given instance (see ModuleThread.h) under the time
// bound that the bytes it works on give it (CallTimeBounds.h). Trapped means
// the instance is never to be used again; the caller recovers. OutOfMemory: the module's heap ran short of
// what the call itself had to copy in.
#pragma once

#include <cstdint>

#include "CallResult.h"
#include "PdfiumApi.h"
#include "instance/ModuleInstance.h"
#include "thread/ModuleThread.h"

namespace pdfium_bridge {

class InputCopy;

// A document inside the module: PDFium's handle, the module address of the file bytes it reads (0 for none),
// and how many bytes it was made from: its file's, or for a merged document its sources' together, which is
// what sizes the time bound of each call on it. document is 0 when PDFium made none.
struct ModuleDocument {
    uint32_t document;
    uint32_t bytes;
    uint64_t size;
};

// Where the bytes of a document to load come from: the caller's buffer, or a copy of an input.
struct DocumentBytes {
    const void* data;
    const InputCopy* copy;
    uint32_t size;
};

// What an import did: whether PDFium reported success, and how many pages the destination gained, also when
// PDFium failed part-way.
struct PagesImported {
    bool imported;
    int pagesInserted;
};

Expected<ModuleDocument> CreateDocument(ModuleInstance& instance);

// alongside runs on the calling thread while the module reads the bytes.
Expected<ModuleDocument> LoadDocument(ModuleInstance& instance, const DocumentBytes& bytes, const char* password,
                                      ThreadTask alongside = {});

Expected<int> PageCount(ModuleInstance& instance, const ModuleDocument& document);

Expected<PagesImported> ImportPages(ModuleInstance& instance, const ModuleDocument& destination,
                                    const ModuleDocument& source, const char* range, int index);

// PDFium's error of the last call that reached it.
Expected<unsigned long> LastError(ModuleInstance& instance);

// Writes the document through the caller's record; the value is what PDFium returned.
Expected<bool> SaveCopy(ModuleInstance& instance, const ModuleDocument& document, FPDF_FILEWRITE* writer,
                        FPDF_DWORD flags);

CallResult CloseDocument(ModuleInstance& instance, const ModuleDocument& document);

}  // namespace pdfium_bridge
