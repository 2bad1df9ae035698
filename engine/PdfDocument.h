#pragma once
// Owner of one PDFium document handle, closed through the bound FPDF_CloseDocument on every way out.
#include "ExternalDeclarations.h"
#include "runtime/Owners.h"

namespace engine {

inline void __cdecl ClosePdfDocument(FpdfDocument document) { declared::FPDF_CloseDocument(document); }

using PdfDocument = runtime::UniqueAny<FpdfDocument, ClosePdfDocument>;

}  // namespace engine
