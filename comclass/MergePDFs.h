#pragma once
#include <windows.h>
#include <oleauto.h>

namespace comclass {

// The merge entry: normalises the caller's list in place (";" and "|" become ","), keeps the inputs that exist
// and merges them into outputPdf, or appends them to the first one when outputPdf is empty. True when the
// merge or append succeeded; the log tells the details. Run-time errors from below pass through.
bool MergePDFs(BSTR& csPdfFileNames, BSTR outputPdf, BSTR password);

}  // namespace comclass
