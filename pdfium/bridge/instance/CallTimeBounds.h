// How long each call into PDFium may run before it is stopped like a trap: a floor, plus a time for each MiB
// of the bytes PDFium was handed for it. A file that makes PDFium loop is stopped within seconds when it is
// small, while a large legitimate merge keeps a bound far above what it takes.
#pragma once

#include <windows.h>

#include <cstdint>

namespace pdfium_bridge {

enum class PdfiumCall {
    Start,      // the instance's constructors and PDFium's initialisation
    Create,     // a new empty document
    Load,       // the bytes: the input's
    PageCount,  // the document's bytes
    Import,     // the source document's bytes
    LastError,
    Save,       // the document's bytes: for a merged document, the sum of its sources'
    Close,      // the document's bytes
};

// The bound, in milliseconds, of that call handed that many bytes.
DWORD TimeBoundMs(PdfiumCall call, uint64_t bytes);

}  // namespace pdfium_bridge
