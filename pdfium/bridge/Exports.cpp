// The eight exported PDFium functions. Each takes the instance lock, makes sure an instance is live,
// and runs its module calls on the module thread under the trap guard and the time bound. A call that traps
// or runs out of time fails with FPDF_ERR_FORMAT, as a file PDFium cannot read: the instance is dropped, a new
// one is built, and the documents the call did not read are made again in it from their recipes, so that
// their handles keep working; the handle of the document it read is dead from then on.
#include <cstring>
#include <optional>

#include "session/DocumentTable.h"
#include "session/DocumentRebuild.h"
#include "session/DocumentRecipes.h"
#include "session/SessionLock.h"
#include "instance/PdfiumCalls.h"
#include "instance/ModuleInstance.h"
#include "thread/ModuleThread.h"
#include "PdfiumApi.h"
#include "instance/SaveWriter.h"

using namespace pdfium_bridge;

namespace {

// The module's heap never shrinks. Once a large merge is over and its documents are closed, the instance
// is dropped so that a long-lived (and possibly 32-bit) client gets the address space back; the next call
// builds a fresh one.
constexpr uint32_t HeapKeptWhenIdle = 64u << 20;

// An error the bridge reports itself (a trap, memory that ran short); it stands until the next call
// that reaches PDFium, after which FPDF_GetLastError asks PDFium again.
std::optional<unsigned long> BridgeError;

// One exported call: holds the instance lock, and on the way out, when no document is open, lets the module
// thread end after its idle time (see ReleaseModuleThread).
class ExportedCall {
public:
    ExportedCall() = default;
    ExportedCall(const ExportedCall&) = delete;
    ExportedCall& operator=(const ExportedCall&) = delete;
    ~ExportedCall() {
        if (!lock_.Reentered() && !AnyLiveDocument()) {
            ReleaseModuleThread();
        }
    }

    bool Reentered() const { return lock_.Reentered(); }

private:
    SessionLock lock_;
};

bool Ready(const ExportedCall& call) {
    if (call.Reentered()) {
        return false;
    }
    BridgeError.reset();
    if (!EnsureLiveModule()) {
        BridgeError = FPDF_ERR_UNKNOWN;
        return false;
    }
    return true;
}

// After a module call that trapped or was stopped; culprit is the document it read, if any.
void Recover(const FpdfDocumentRecord* culprit) {
    AbandonSave();
    RecoverFromTrap(culprit);
    BridgeError = FPDF_ERR_FORMAT;
}

// Runs module code for an export. The lambda may hold plain values only (see TrapGuard.h).
template <typename Body>
bool CallModule(Body&& body, const FpdfDocumentRecord* culprit = nullptr) {
    if (RunModuleCall(body)) {
        return true;
    }
    Recover(culprit);
    return false;
}

// The record of a live document; a dead one (its instance trapped) sets the error its trap did.
FpdfDocumentRecord* LiveRecord(FPDF_DOCUMENT handle) {
    FpdfDocumentRecord* const record = FindDocumentRecord(handle);
    if (record == nullptr) {
        return nullptr;
    }
    if (!IsLiveDocument(*record)) {
        BridgeError = FPDF_ERR_FORMAT;
        return nullptr;
    }
    return record;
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
    ModuleDocument created{};
    if (!CreateInModule(created)) {
        Recover(nullptr);
        return nullptr;
    }
    if (created.document == 0) {
        return nullptr;
    }
    FPDF_DOCUMENT handle = AddDocumentRecord(created.document, 0, NewDocumentRecipe());
    if (handle == nullptr) {
        if (!CloseInModule(created)) {
            Recover(nullptr);
        }
        BridgeError = FPDF_ERR_UNKNOWN;
    }
    return handle;
}

FPDF_DOCUMENT __cdecl FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password) {
    const ExportedCall call;
    if (!Ready(call)) {
        return nullptr;
    }
    if (size < 0 || (data_buf == nullptr && size > 0)) {
        BridgeError = FPDF_ERR_FILE;
        return nullptr;
    }
    const DocumentBytes bytes{data_buf, nullptr, static_cast<uint32_t>(size)};
    ModuleDocument loaded{};
    bool outOfMemory = false;
    RecipePointer recipe;
    if (!LoadInModule(bytes, password, loaded, outOfMemory, &recipe)) {
        Recover(nullptr);
        return nullptr;
    }
    if (outOfMemory) {
        BridgeError = FPDF_ERR_UNKNOWN;
        return nullptr;
    }
    if (loaded.document == 0) {
        return nullptr;
    }
    FPDF_DOCUMENT handle = AddDocumentRecord(loaded.document, loaded.bytes, std::move(recipe));
    if (handle == nullptr) {
        if (!CloseInModule(loaded)) {
            Recover(nullptr);
        }
        BridgeError = FPDF_ERR_UNKNOWN;
    }
    return handle;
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
    uint32_t count = 0;
    CallModule([&] { count = Z_pdfiumZ_FPDF_GetPageCount(LiveModule(), record->document); }, record);
    return static_cast<int>(count);
}

// All or nothing: when PDFium fails part-way, the pages it had inserted (and every object it had copied for
// them) are taken out again by making the destination again from its recipe, so that the document is as it
// was before the call.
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
    bool imported = false;
    int inserted = 0;
    bool outOfMemory = false;
    if (!ImportInModule(destination->document, source->document, pagerange, index, imported, inserted,
                        outOfMemory)) {
        Recover(source);
        return 0;
    }
    if (outOfMemory) {
        BridgeError = FPDF_ERR_UNKNOWN;
    }
    if (!imported) {
        // Without a recipe (memory for one was short) the document keeps what was inserted rather than be lost.
        if (inserted != 0 && destination->recipe != nullptr) {
            const unsigned long reason = BridgeError.value_or(FPDF_ERR_FORMAT);
            RemakeDocument(*destination);
            BridgeError = reason;
        }
        return 0;
    }
    destination->recipe = ImportedRecipe(destination->recipe, source->recipe, pagerange, index);
    return 1;
}

unsigned long __cdecl FPDF_GetLastError() {
    const ExportedCall call;
    if (call.Reentered()) {
        return FPDF_ERR_UNKNOWN;
    }
    if (BridgeError) {
        return *BridgeError;
    }
    if (LiveModule() == nullptr) {
        return FPDF_ERR_SUCCESS;
    }
    uint32_t error = 0;
    if (!CallModule([&] { error = Z_pdfiumZ_FPDF_GetLastError(LiveModule()); })) {
        return FPDF_ERR_UNKNOWN;
    }
    return error;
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
    uint32_t saved = 0;
    bool outOfMemory = false;
    const bool ran = CallModule([&] {
        Z_pdfium_instance_t* const module = LiveModule();
        // PDFium's own view of the record: the version, then WriteBlock as a function-table index.
        const uint32_t moduleRecord = Z_pdfiumZ_malloc(module, 8);
        if (moduleRecord == 0) {
            outOfMemory = true;
            return;
        }
        const uint32_t fields[] = {static_cast<uint32_t>(pFileWrite->version), WriteBlockTableIndex()};
        std::memcpy(ModuleBytes(module, moduleRecord, sizeof fields), fields, sizeof fields);
        BeginSave(pFileWrite);
        saved = Z_pdfiumZ_FPDF_SaveAsCopy(module, record->document, moduleRecord, flags);
        // What PDFium wrote reaches the caller even when PDFium then failed, as its own blocks would have.
        FinishSave();
        Z_pdfiumZ_free(module, moduleRecord);
    }, record);
    if (ran && outOfMemory) {
        BridgeError = FPDF_ERR_UNKNOWN;
    }
    return ran && saved != 0 ? 1 : 0;
}

void __cdecl FPDF_CloseDocument(FPDF_DOCUMENT document) {
    const ExportedCall call;
    if (call.Reentered()) {
        return;
    }
    FpdfDocumentRecord* const record = FindDocumentRecord(document);
    if (record == nullptr) {
        return;
    }
    if (IsLiveDocument(*record)) {
        BridgeError.reset();
        if (!CloseInModule({record->document, record->bytes})) {
            Recover(record);
        }
    }
    RemoveDocumentRecord(record);
    Z_pdfium_instance_t* const module = LiveModule();
    if (module != nullptr && module->w2c_memory.size > HeapKeptWhenIdle && !AnyLiveDocument()) {
        DiscardModule();
    }
}

}  // extern "C"
