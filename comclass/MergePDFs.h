#pragma once
#include <windows.h>
#include <oleauto.h>

namespace comclass {

// The merge entry: normalises the caller's list in place (";" and "|" become ","), keeps the inputs that exist
// and merges them into outputPdf, or appends them to the first one when outputPdf is empty. True when the
// merge or append succeeded; the log tells the details. Run-time errors from below pass through.
// outputPdf and password are read through their pointers once the list is normalised (a null pointer reads as an
// empty string): either may point at the caller's list itself.
bool MergePDFs(BSTR& csPdfFileNames, const BSTR* outputPdf, const BSTR* password);

}  // namespace comclass
