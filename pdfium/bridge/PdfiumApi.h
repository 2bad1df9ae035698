// The eight PDFium functions this library exports, with PDFium's public C signatures.
// Everything is caller-cleans (cdecl) so that the same declarations serve i686 and x86_64.
#pragma once

extern "C" {

struct FpdfDocumentRecord;  // opaque to callers; see session/DocumentTable.h
using FPDF_DOCUMENT = FpdfDocumentRecord*;
using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_BYTESTRING = const char*;

// PDFium's write record: WriteBlock is called once per block, in file order, inside FPDF_SaveAsCopy.
struct FPDF_FILEWRITE {
    int version;
    int(__cdecl* WriteBlock)(FPDF_FILEWRITE* pThis, const void* pData, unsigned long size);
};

// PDFium's error codes as FPDF_GetLastError reports them.
enum : unsigned long {
    FPDF_ERR_SUCCESS = 0,
    FPDF_ERR_UNKNOWN = 1,
    FPDF_ERR_FILE = 2,
    FPDF_ERR_FORMAT = 3,
    FPDF_ERR_PASSWORD = 4,
    FPDF_ERR_SECURITY = 5,
    FPDF_ERR_PAGE = 6,
};

constexpr FPDF_DWORD FPDF_NO_INCREMENTAL = 2;

void __cdecl FPDF_InitLibrary();
FPDF_DOCUMENT __cdecl FPDF_CreateNewDocument();
FPDF_DOCUMENT __cdecl FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password);
int __cdecl FPDF_GetPageCount(FPDF_DOCUMENT document);
FPDF_BOOL __cdecl FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, FPDF_BYTESTRING pagerange,
                                   int index);
unsigned long __cdecl FPDF_GetLastError();
FPDF_BOOL __cdecl FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* pFileWrite, FPDF_DWORD flags);
void __cdecl FPDF_CloseDocument(FPDF_DOCUMENT document);

}  // extern "C"
