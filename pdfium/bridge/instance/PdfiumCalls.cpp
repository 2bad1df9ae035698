/*
 * Wraps each PDFium entry point the bridge uses in one module call, bounded in time by TimeBoundMs
 * according to the call and, where one is involved, the document's size. Host texts and bytes are
 * copied into linear memory with the module's malloc and freed before the call ends. The one
 * exception is a loaded document's bytes, which stay with that document until CloseDocument frees
 * them. Outcome folds the call's own result and a short-of-memory flag into the Expected each
 * function returns.
 */
#include "instance/PdfiumCalls.h"

#include <cstring>

#include "instance/CallTimeBounds.h"
#include "instance/SaveWriter.h"
#include "session/InputCopy.h"

namespace pdfium_bridge {
namespace {

// Copies a NUL-terminated text into module memory; 0 for a null text. Runs inside a module call.
uint32_t CopyTextIn(Z_pdfium_instance_t* module, const char* text, bool& outOfMemory) {
    if (text == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(text) + 1;
    // A length beyond 32 bits cannot be held in module memory, so it is treated like a malloc that
    // returned 0 and reported as out of memory.
    const uint32_t address = length <= UINT32_MAX ? Z_pdfiumZ_malloc(module, static_cast<uint32_t>(length)) : 0;
    if (address == 0) {
        outOfMemory = true;
        return 0;
    }
    // ModuleBytes traps if the block does not lie wholly inside linear memory.
    std::memcpy(ModuleBytes(module, address, length), text, length);
    return address;
}

// The value a module call made, OutOfMemory when it ran short, or how the call failed.
template <typename T>
Expected<T> Outcome(CallResult ran, bool outOfMemory, T value) {
    // A failed call takes precedence over outOfMemory, because a trap or timeout may have stopped
    // the call before the flag meant anything.
    if (ran != CallResult::Ok) {
        return ran;
    }
    if (outOfMemory) {
        return CallResult::OutOfMemory;
    }
    return value;
}

}  // namespace

Expected<ModuleDocument> CreateDocument(ModuleInstance& instance) {
    ModuleDocument created{};
    const CallResult ran = RunModuleCall(TimeBoundMs(PdfiumCall::Create, 0), [&] {
        created.document = Z_pdfiumZ_FPDF_CreateNewDocument(instance.Module());
    });
    return Outcome(ran, false, created);
}

Expected<ModuleDocument> LoadDocument(ModuleInstance& instance, const DocumentBytes& bytes, const char* password,
                                      ThreadTask alongside) {
    // Bytes stays 0 unless PDFium accepts the document, so CloseDocument frees the copy only when
    // a document owns it; size is kept for later calls' time bounds.
    ModuleDocument loaded{0, 0, bytes.size};
    bool outOfMemory = false;
    const auto runAlongside = [alongside] {
        if (alongside.run != nullptr) {
            alongside.run(alongside.context);
        }
    };
    const CallResult ran = RunModuleCall(TimeBoundMs(PdfiumCall::Load, bytes.size), [&] {
        Z_pdfium_instance_t* const module = instance.Module();
        // At least one byte is asked for, so an empty input still gets a nonzero address and is
        // not mistaken for a failed malloc.
        const uint32_t copy = Z_pdfiumZ_malloc(module, bytes.size > 0 ? bytes.size : 1);
        if (copy == 0) {
            outOfMemory = true;
            return;
        }
        uint8_t* const target = ModuleBytes(module, copy, bytes.size);
        if (bytes.data != nullptr) {
            std::memcpy(target, bytes.data, bytes.size);
        } else if (bytes.copy != nullptr && bytes.copy->CopyTo(target) != CallResult::Ok) {
            outOfMemory = true;
        }
        // Once the bytes could not be placed, the password is not copied and PDFium is not called.
        const uint32_t passwordCopy = outOfMemory ? 0 : CopyTextIn(module, password, outOfMemory);
        if (!outOfMemory) {
            loaded.document = Z_pdfiumZ_FPDF_LoadMemDocument(module, copy, bytes.size, passwordCopy);
        }
        if (passwordCopy != 0) {
            Z_pdfiumZ_free(module, passwordCopy);
        }
        // PDFium did not keep a copy it refused, so the copy is freed here; this also covers the
        // out-of-memory paths above.
        if (loaded.document == 0) {
            Z_pdfiumZ_free(module, copy);
        } else {
            loaded.bytes = copy;
        }
    }, runAlongside);
    return Outcome(ran, outOfMemory, loaded);
}

Expected<int> PageCount(ModuleInstance& instance, const ModuleDocument& document) {
    uint32_t count = 0;
    const CallResult ran = RunModuleCall(TimeBoundMs(PdfiumCall::PageCount, document.size), [&] {
        count = Z_pdfiumZ_FPDF_GetPageCount(instance.Module(), document.document);
    });
    return Outcome(ran, false, static_cast<int>(count));
}

Expected<PagesImported> ImportPages(ModuleInstance& instance, const ModuleDocument& destination,
                                    const ModuleDocument& source, const char* range, int index) {
    PagesImported result{false, 0};
    bool outOfMemory = false;
    const CallResult ran = RunModuleCall(TimeBoundMs(PdfiumCall::Import, source.size), [&] {
        Z_pdfium_instance_t* const module = instance.Module();
        const uint32_t rangeCopy = CopyTextIn(module, range, outOfMemory);
        if (!outOfMemory) {
            // The pages inserted come from the page counts before and after the import, for
            // example 10 before and 13 after gives 3.
            const uint32_t before = Z_pdfiumZ_FPDF_GetPageCount(module, destination.document);
            result.imported = Z_pdfiumZ_FPDF_ImportPages(module, destination.document, source.document, rangeCopy,
                                                         static_cast<uint32_t>(index)) != 0;
            result.pagesInserted =
                static_cast<int>(Z_pdfiumZ_FPDF_GetPageCount(module, destination.document) - before);
        }
        if (rangeCopy != 0) {
            Z_pdfiumZ_free(module, rangeCopy);
        }
    });
    return Outcome(ran, outOfMemory, result);
}

Expected<unsigned long> LastError(ModuleInstance& instance) {
    uint32_t error = 0;
    const CallResult ran = RunModuleCall(TimeBoundMs(PdfiumCall::LastError, 0), [&] {
        error = Z_pdfiumZ_FPDF_GetLastError(instance.Module());
    });
    return Outcome(ran, false, static_cast<unsigned long>(error));
}

Expected<bool> SaveCopy(ModuleInstance& instance, const ModuleDocument& document, FPDF_FILEWRITE* writer,
                        FPDF_DWORD flags) {
    SaveWriter save(writer);
    // The instance must point to this save before PDFium runs, so that the write slot's calls find
    // it; it is cleared below whatever the outcome, because save lives only on this stack frame.
    instance.SetActiveSave(&save);
    uint32_t saved = 0;
    bool outOfMemory = false;
    const CallResult ran = RunModuleCall(TimeBoundMs(PdfiumCall::Save, document.size), [&] {
        Z_pdfium_instance_t* const module = instance.Module();
        // PDFium's own view of the record: the version, then WriteBlock as a function-table index.
        const uint32_t moduleRecord = Z_pdfiumZ_malloc(module, 8);
        if (moduleRecord == 0) {
            outOfMemory = true;
            return;
        }
        const uint32_t fields[] = {static_cast<uint32_t>(writer->version), instance.WriteBlockSlot()};
        std::memcpy(ModuleBytes(module, moduleRecord, sizeof fields), fields, sizeof fields);
        saved = Z_pdfiumZ_FPDF_SaveAsCopy(module, document.document, moduleRecord, flags);
        // What PDFium wrote reaches the caller even when PDFium then failed, as its own blocks would have.
        save.Finish();
        Z_pdfiumZ_free(module, moduleRecord);
    });
    instance.SetActiveSave(nullptr);
    // Saved stays 0 when the record could not be allocated or the call did not finish, so the
    // result is then false.
    return Outcome(ran, outOfMemory, saved != 0);
}

CallResult CloseDocument(ModuleInstance& instance, const ModuleDocument& document) {
    return RunModuleCall(TimeBoundMs(PdfiumCall::Close, document.size), [&] {
        Z_pdfiumZ_FPDF_CloseDocument(instance.Module(), document.document);
        // A created document has bytes 0 (its ModuleDocument is zero-initialised), so only a
        // loaded document's copy is freed.
        if (document.bytes != 0) {
            Z_pdfiumZ_free(instance.Module(), document.bytes);
        }
    });
}

}  // namespace pdfium_bridge
