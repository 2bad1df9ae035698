#include "instance/PdfiumCalls.h"

#include <cstring>

#include "instance/ModuleInstance.h"
#include "thread/ModuleThread.h"

namespace pdfium_bridge {
namespace {

// Copies a NUL-terminated text into module memory; 0 for a null text. Runs inside a module call.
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

bool CreateInModule(ModuleDocument& created) {
    created = {};
    return RunModuleCall([&] { created.document = Z_pdfiumZ_FPDF_CreateNewDocument(LiveModule()); });
}

bool LoadInModule(const DocumentBytes& bytes, const char* password, ModuleDocument& loaded, bool& outOfMemory,
                  RecipePointer* recipe) {
    loaded = {};
    const auto keep = [&] {
        if (recipe != nullptr) {
            *recipe = LoadedDocumentRecipe(bytes.data, bytes.size, password);
        }
    };
    return RunModuleCall([&] {
        Z_pdfium_instance_t* const module = LiveModule();
        const uint32_t copy = Z_pdfiumZ_malloc(module, bytes.size > 0 ? bytes.size : 1);
        if (copy == 0) {
            outOfMemory = true;
            return;
        }
        uint8_t* const target = ModuleBytes(module, copy, bytes.size);
        if (bytes.data != nullptr) {
            std::memcpy(target, bytes.data, bytes.size);
        } else if (bytes.kept != nullptr && !bytes.kept->CopyTo(target)) {
            outOfMemory = true;
        }
        const uint32_t passwordCopy = outOfMemory ? 0 : CopyTextIn(module, password, outOfMemory);
        if (!outOfMemory) {
            loaded.document = Z_pdfiumZ_FPDF_LoadMemDocument(module, copy, bytes.size, passwordCopy);
        }
        if (passwordCopy != 0) {
            Z_pdfiumZ_free(module, passwordCopy);
        }
        if (loaded.document == 0) {
            Z_pdfiumZ_free(module, copy);
        } else {
            loaded.bytes = copy;
        }
    }, keep);
}

bool ImportInModule(uint32_t destination, uint32_t source, const char* range, int index, bool& imported,
                    int& pagesInserted, bool& outOfMemory) {
    imported = false;
    pagesInserted = 0;
    return RunModuleCall([&] {
        Z_pdfium_instance_t* const module = LiveModule();
        const uint32_t rangeCopy = CopyTextIn(module, range, outOfMemory);
        if (!outOfMemory) {
            const uint32_t before = Z_pdfiumZ_FPDF_GetPageCount(module, destination);
            imported = Z_pdfiumZ_FPDF_ImportPages(module, destination, source, rangeCopy,
                                                  static_cast<uint32_t>(index)) != 0;
            pagesInserted = static_cast<int>(Z_pdfiumZ_FPDF_GetPageCount(module, destination) - before);
        }
        if (rangeCopy != 0) {
            Z_pdfiumZ_free(module, rangeCopy);
        }
    });
}

bool CloseInModule(const ModuleDocument& document) {
    return RunModuleCall([&] {
        Z_pdfiumZ_FPDF_CloseDocument(LiveModule(), document.document);
        if (document.bytes != 0) {
            Z_pdfiumZ_free(LiveModule(), document.bytes);
        }
    });
}

}  // namespace pdfium_bridge
