// The eight exported PDFium functions. Each takes the instance lock, makes sure an instance is live,
// and runs its module calls under the trap guard: a trap fails the call with FPDF_ERR_UNKNOWN,
// discards the instance (the next call builds a new one) and leaves every older handle dead.
#include <algorithm>
#include <cstring>
#include <optional>

#include "DocumentHandles.h"
#include "InstanceLock.h"
#include "ModuleInstance.h"
#include "PdfiumApi.h"
#include "SaveWriter.h"
#include "TrapGuard.h"

using namespace pdfium_bridge;

namespace {

// The module's heap never shrinks. Once a large merge is over and its documents are closed, the instance
// is dropped so that a long-lived (and possibly 32-bit) client gets the address space back; the next call
// builds a fresh one.
constexpr uint32_t HeapKeptWhenIdle = 64u << 20;

// An error the bridge reports itself (a trap, memory that ran short); it stands until the next call
// that reaches PDFium, after which FPDF_GetLastError asks PDFium again.
std::optional<unsigned long> BridgeError;

bool Ready(const InstanceLock& lock) {
    if (lock.Reentered()) {
        return false;
    }
    BridgeError.reset();
    if (!EnsureLiveModule()) {
        BridgeError = FPDF_ERR_UNKNOWN;
        return false;
    }
    return true;
}

// Runs module code under the trap guard. The lambda may hold plain values only (see TrapGuard.h).
template <typename Body>
bool CallModule(Body&& body) {
    if (RunTrapGuarded(body)) {
        return true;
    }
    DiscardModule();
    AbandonSave();
    BridgeError = FPDF_ERR_UNKNOWN;
    return false;
}

FpdfDocumentRecord* LiveRecord(FPDF_DOCUMENT handle) {
    FpdfDocumentRecord* const record = FindDocumentRecord(handle);
    return record != nullptr && IsLiveDocument(*record) ? record : nullptr;
}

// Copies a NUL-terminated text into module memory; 0 for a null text. Runs inside CallModule.
uint32_t CopyTextIn(Z_pdfium_instance_t* module, const char* text, bool& outOfMemory) {
    if (text == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(text) + 1;
    const uint32_t address = length <= UINT32_MAX ? Z_pdfiumZ_malloc(module, static_cast<uint32_t>(length)) : 0;
    if (address == 0) {
        outOfMemory = true;
        return 0;
    }
    std::memcpy(ModuleBytes(module, address, length), text, length);
    return address;
}

}  // namespace

extern "C" {

void __cdecl FPDF_InitLibrary() {
    const InstanceLock lock;
    Ready(lock);
}

FPDF_DOCUMENT __cdecl FPDF_CreateNewDocument() {
    const InstanceLock lock;
    if (!Ready(lock)) {
        return nullptr;
    }
    uint32_t document = 0;
    if (!CallModule([&] { document = Z_pdfiumZ_FPDF_CreateNewDocument(LiveModule()); }) || document == 0) {
        return nullptr;
    }
    FPDF_DOCUMENT handle = AddDocumentRecord(document, 0);
    if (handle == nullptr) {
        CallModule([&] { Z_pdfiumZ_FPDF_CloseDocument(LiveModule(), document); });
        BridgeError = FPDF_ERR_UNKNOWN;
    }
    return handle;
}

FPDF_DOCUMENT __cdecl FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password) {
    const InstanceLock lock;
    if (!Ready(lock)) {
        return nullptr;
    }
    if (size < 0 || (data_buf == nullptr && size > 0)) {
        BridgeError = FPDF_ERR_FILE;
        return nullptr;
    }
    uint32_t bytes = 0;
    uint32_t document = 0;
    bool outOfMemory = false;
    const bool ran = CallModule([&] {
        Z_pdfium_instance_t* const module = LiveModule();
        bytes = Z_pdfiumZ_malloc(module, static_cast<uint32_t>(std::max(size, 1)));
        if (bytes == 0) {
            outOfMemory = true;
            return;
        }
        if (size > 0) {
            std::memcpy(ModuleBytes(module, bytes, static_cast<uint32_t>(size)), data_buf, static_cast<size_t>(size));
        }
        const uint32_t passwordCopy = CopyTextIn(module, password, outOfMemory);
        if (!outOfMemory) {
            document = Z_pdfiumZ_FPDF_LoadMemDocument(module, bytes, static_cast<uint32_t>(size), passwordCopy);
        }
        if (passwordCopy != 0) {
            Z_pdfiumZ_free(module, passwordCopy);
        }
        if (document == 0) {
            Z_pdfiumZ_free(module, bytes);
        }
    });
    if (!ran) {
        return nullptr;
    }
    if (outOfMemory) {
        BridgeError = FPDF_ERR_UNKNOWN;
        return nullptr;
    }
    if (document == 0) {
        return nullptr;
    }
    FPDF_DOCUMENT handle = AddDocumentRecord(document, bytes);
    if (handle == nullptr) {
        CallModule([&] {
            Z_pdfiumZ_FPDF_CloseDocument(LiveModule(), document);
            Z_pdfiumZ_free(LiveModule(), bytes);
        });
        BridgeError = FPDF_ERR_UNKNOWN;
    }
    return handle;
}

int __cdecl FPDF_GetPageCount(FPDF_DOCUMENT document) {
    const InstanceLock lock;
    if (!Ready(lock)) {
        return 0;
    }
    const FpdfDocumentRecord* const record = LiveRecord(document);
    if (record == nullptr) {
        return 0;
    }
    uint32_t count = 0;
    CallModule([&] { count = Z_pdfiumZ_FPDF_GetPageCount(LiveModule(), record->document); });
    return static_cast<int>(count);
}

FPDF_BOOL __cdecl FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, FPDF_BYTESTRING pagerange,
                                   int index) {
    const InstanceLock lock;
    if (!Ready(lock)) {
        return 0;
    }
    const FpdfDocumentRecord* const destination = LiveRecord(dest_doc);
    const FpdfDocumentRecord* const source = LiveRecord(src_doc);
    if (destination == nullptr || source == nullptr) {
        return 0;
    }
    uint32_t imported = 0;
    bool outOfMemory = false;
    const bool ran = CallModule([&] {
        Z_pdfium_instance_t* const module = LiveModule();
        const uint32_t range = CopyTextIn(module, pagerange, outOfMemory);
        if (!outOfMemory) {
            imported = Z_pdfiumZ_FPDF_ImportPages(module, destination->document, source->document, range,
                                                  static_cast<uint32_t>(index));
        }
        if (range != 0) {
            Z_pdfiumZ_free(module, range);
        }
    });
    if (ran && outOfMemory) {
        BridgeError = FPDF_ERR_UNKNOWN;
    }
    return ran && imported != 0 ? 1 : 0;
}

unsigned long __cdecl FPDF_GetLastError() {
    const InstanceLock lock;
    if (lock.Reentered()) {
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
    const InstanceLock lock;
    if (!Ready(lock)) {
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
    });
    if (ran && outOfMemory) {
        BridgeError = FPDF_ERR_UNKNOWN;
    }
    return ran && saved != 0 ? 1 : 0;
}

void __cdecl FPDF_CloseDocument(FPDF_DOCUMENT document) {
    const InstanceLock lock;
    if (lock.Reentered()) {
        return;
    }
    FpdfDocumentRecord* const record = FindDocumentRecord(document);
    if (record == nullptr) {
        return;
    }
    if (IsLiveDocument(*record)) {
        BridgeError.reset();
        CallModule([&] {
            Z_pdfiumZ_FPDF_CloseDocument(LiveModule(), record->document);
            if (record->bytes != 0) {
                Z_pdfiumZ_free(LiveModule(), record->bytes);
            }
        });
    }
    RemoveDocumentRecord(record);
    Z_pdfium_instance_t* const module = LiveModule();
    if (module != nullptr && module->w2c_memory.size > HeapKeptWhenIdle && !AnyLiveDocument()) {
        DiscardModule();
    }
}

}  // extern "C"
