// The bridge's one session: the live instance, the documents opened in it and how to make them again, and the
// failure the bridge reports for the last call. Every call into PDFium goes through it, and every one that
// traps ends in the same recovery: the instance is dropped, a new one is built and every document the call
// did not read is made again in it from its recipe, so that its handle keeps working. Caller holds the lock.
#pragma once

#include <cstdint>
#include <memory>

#include "CallResult.h"
#include "PdfiumApi.h"
#include "instance/ModuleInstance.h"
#include "instance/PdfiumCalls.h"
#include "session/DocumentTable.h"

namespace pdfium_bridge {

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Before a call that reaches PDFium: clears the failure reported for the last call and builds an instance
    // when none is live.
    CallResult Begin();

    // The failure the bridge reports for the last call; Ok leaves the error to PDFium.
    CallResult ReportedFailure() const { return reported_; }
    void Report(CallResult failure) { reported_ = failure; }

    // The record behind a handle, live or dead; null for a handle this library did not give out or closed.
    FpdfDocumentRecord* Find(FPDF_DOCUMENT handle) const { return documents_.Find(handle); }

    // True when the record's document lives in the current instance.
    bool IsLive(const FpdfDocumentRecord& record) const;

    // What a call on a dead document reports: DeadDocument, or OutOfMemory when the memory ran out under it.
    static CallResult WhyDead(const FpdfDocumentRecord& record);

    // True while a document of the current instance is open.
    bool AnyLiveDocument() const;

    // These need a live instance: Begin succeeded, and the records given are live.
    Expected<FPDF_DOCUMENT> CreateDocument();
    Expected<FPDF_DOCUMENT> LoadDocument(const void* data, uint32_t size, const char* password);
    Expected<int> PageCount(const FpdfDocumentRecord& record);

    // All or nothing: when PDFium fails part-way, the destination is made again from its recipe, so that neither
    // the pages it had inserted nor the objects copied for them stay behind (PartialImport).
    Expected<bool> ImportPages(FpdfDocumentRecord& destination, const FpdfDocumentRecord& source, const char* range,
                               int index);

    // PDFium's own error; with no instance there is none.
    Expected<unsigned long> PdfiumLastError();

    Expected<bool> SaveCopy(const FpdfDocumentRecord& record, FPDF_FILEWRITE* writer, FPDF_DWORD flags);

    // Closes a live or dead document and forgets its record.
    void CloseDocument(FpdfDocumentRecord* record);

    // While no document is open: gives back what is kept for a next call, an instance whose heap grew large and
    // the memory kept for input copies (IdleMemory.cpp).
    void ReleaseIdleMemory();

    // True when what ReleaseIdleMemory gives back may stay until the library's idle time is over.
    bool AddressSpaceKeepsIdleMemory() const;

private:
    CallResult EnsureInstance();

    // The module call's result. When the instance's memory could not grow during the call, OutOfMemory, whatever
    // the call returned; when it trapped, Trapped. Either way the session recovers first, the document the call
    // read (if any) being the culprit.
    CallResult Checked(CallResult result, const FpdfDocumentRecord* culprit);
    template <typename T>
    Expected<T> Checked(Expected<T> result, const FpdfDocumentRecord* culprit) {
        const CallResult checked = Checked(result.Result(), culprit);
        return checked == result.Result() ? result : Expected<T>(checked);
    }

    // A handle for a document just made in the live instance; when no record can be had, the document is
    // closed again and the call fails with OutOfMemory.
    Expected<FPDF_DOCUMENT> Register(const ModuleDocument& made, RecipePointer recipe);

    // The one way out of a failed instance; cause is Trapped or OutOfMemory, and the call's failure is reported
    // as that. The instance is dropped, which gives its memory back, and nothing of its memory is read again.
    // After a trap a new instance is built and every document of the old one is made again in it, except culprit
    // (the document the trapping call read, or null), whose handle stays dead like that of any document that
    // cannot be made again. After the memory ran out, making the documents again would run it out again, and
    // every later call on them would pay for that: they all stay dead, and only a new document gets a new
    // instance.
    void Recover(const FpdfDocumentRecord* culprit, CallResult cause);

    // Closes the record's document and makes it again from its recipe in the live instance: Ok, or the failure
    // that left the record dead.
    CallResult Remake(FpdfDocumentRecord& record);

    // Puts a made document into its record.
    void Revive(FpdfDocumentRecord& record, const ModuleDocument& made) const;

    std::unique_ptr<ModuleInstance> instance_;
    uint32_t instancesBuilt_ = 0;  // the generation of the latest instance
    DocumentTable documents_;
    CallResult reported_ = CallResult::Ok;
};

}  // namespace pdfium_bridge
