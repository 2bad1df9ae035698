// The eight exported PDFium functions. Each takes the session lock, checks its arguments, calls into the
// session, and turns a failure of the bridge's own into PDFium's error codes. A call that traps or runs out of
// time fails with FPDF_ERR_FORMAT, as a file PDFium cannot read (see Session.h for what becomes of the
// documents).
#include "PdfiumApi.h"
#include "session/Session.h"
#include "session/SessionLock.h"
#include "thread/ModuleThread.h"

using namespace pdfium_bridge;

namespace {

// Gives the instance's address space back when the library is unloaded, as the session is destroyed: a 32-bit
// client that loads and frees the library repeatedly would otherwise lose hundreds of MB of addresses each time.
Session TheSession;

// The error FPDF_GetLastError reports for a failure of the bridge's own.
unsigned long ErrorCode(CallResult failure) {
    switch (failure) {
    case CallResult::Ok:
        return FPDF_ERR_SUCCESS;
    case CallResult::Trapped:
    case CallResult::DeadDocument:
    case CallResult::PartialImport:
        return FPDF_ERR_FORMAT;
    case CallResult::BadArguments:
        return FPDF_ERR_FILE;
    case CallResult::OutOfMemory:
    case CallResult::NoInstance:
    case CallResult::NoThread:
        break;
    }
    return FPDF_ERR_UNKNOWN;
}

// Runs on the module thread as it ends after its idle time: gives back what was kept for a next call, unless a
// call came meanwhile and started another thread, whose own idle end will.
void __cdecl AfterIdleTime(void*) {
    const SessionLock lock;
    if (!ModuleThreadRunning()) {
        TheSession.ReleaseIdleMemory();
    }
}

// One exported call: holds the session lock, and on the way out, when no document is open, lets the module
// thread end after its idle time (see ReleaseModuleThread).
class ExportedCall {
public:
    ExportedCall() = default;
    ExportedCall(const ExportedCall&) = delete;
    ExportedCall& operator=(const ExportedCall&) = delete;
    ~ExportedCall() {
        if (!lock_.Reentered() && !TheSession.AnyLiveDocument()) {
            ReleaseModuleThread({AfterIdleTime, nullptr});
        }
    }

    bool Reentered() const { return lock_.Reentered(); }

private:
    SessionLock lock_;
};

// The call's failure, reported until the next call that reaches PDFium, after which FPDF_GetLastError asks
// PDFium again. True when there was none.
bool Succeeded(CallResult result) {
    if (result != CallResult::Ok) {
        TheSession.Report(result);
    }
    return result == CallResult::Ok;
}

// The call's value, or fallback when it failed.
template <typename T>
T ValueOr(const Expected<T>& result, T fallback) {
    return Succeeded(result.Result()) ? *result : fallback;
}

// Before a call that reaches PDFium: refuses re-entry and makes sure an instance is live.
bool Ready(const ExportedCall& call) {
    return !call.Reentered() && Succeeded(TheSession.Begin());
}

// The record of a live document; a dead one reports what took it (a trap, or memory that ran out).
FpdfDocumentRecord* LiveRecord(FPDF_DOCUMENT handle) {
    FpdfDocumentRecord* const record = TheSession.Find(handle);
    if (record == nullptr) {
        return nullptr;
    }
    return Succeeded(TheSession.IsLive(*record) ? CallResult::Ok : Session::WhyDead(*record)) ? record : nullptr;
}

}  // namespace

extern "C" {

void __cdecl FPDF_InitLibrary() {
    const ExportedCall call;
    Ready(call);
}

FPDF_DOCUMENT __cdecl FPDF_CreateNewDocument() {
    const ExportedCall call;
    if (!Ready(call)) {
        return nullptr;
    }
    return ValueOr(TheSession.CreateDocument(), FPDF_DOCUMENT{nullptr});
}

FPDF_DOCUMENT __cdecl FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password) {
    const ExportedCall call;
    if (!Ready(call)) {
        return nullptr;
    }
    if (size < 0 || (data_buf == nullptr && size > 0)) {
        Succeeded(CallResult::BadArguments);
        return nullptr;
    }
    return ValueOr(TheSession.LoadDocument(data_buf, static_cast<uint32_t>(size), password), FPDF_DOCUMENT{nullptr});
}

int __cdecl FPDF_GetPageCount(FPDF_DOCUMENT document) {
    const ExportedCall call;
    if (!Ready(call)) {
        return 0;
    }
    const FpdfDocumentRecord* const record = LiveRecord(document);
    if (record == nullptr) {
        return 0;
    }
    return ValueOr(TheSession.PageCount(*record), 0);
}

FPDF_BOOL __cdecl FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, FPDF_BYTESTRING pagerange,
                                   int index) {
    const ExportedCall call;
    if (!Ready(call)) {
        return 0;
    }
    FpdfDocumentRecord* const destination = LiveRecord(dest_doc);
    const FpdfDocumentRecord* const source = LiveRecord(src_doc);
    if (destination == nullptr || source == nullptr) {
        return 0;
    }
    return ValueOr(TheSession.ImportPages(*destination, *source, pagerange, index), false) ? 1 : 0;
}

unsigned long __cdecl FPDF_GetLastError() {
    const ExportedCall call;
    if (call.Reentered()) {
        return FPDF_ERR_UNKNOWN;
    }
    if (TheSession.ReportedFailure() != CallResult::Ok) {
        return ErrorCode(TheSession.ReportedFailure());
    }
    const Expected<unsigned long> error = TheSession.PdfiumLastError();
    return error.Ok() ? *error : FPDF_ERR_UNKNOWN;
}

FPDF_BOOL __cdecl FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* pFileWrite, FPDF_DWORD flags) {
    const ExportedCall call;
    if (!Ready(call)) {
        return 0;
    }
    const FpdfDocumentRecord* const record = LiveRecord(document);
    if (record == nullptr || pFileWrite == nullptr || pFileWrite->WriteBlock == nullptr) {
        return 0;
    }
    return ValueOr(TheSession.SaveCopy(*record, pFileWrite, flags), false) ? 1 : 0;
}

void __cdecl FPDF_CloseDocument(FPDF_DOCUMENT document) {
    const ExportedCall call;
    if (call.Reentered()) {
        return;
    }
    if (FpdfDocumentRecord* const record = TheSession.Find(document)) {
        TheSession.CloseDocument(record);
    }
}

}  // extern "C"

