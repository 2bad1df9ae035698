#include "session/DocumentTable.h"

#include <memory>
#include <new>
#include <unordered_map>

#include "instance/ModuleInstance.h"

namespace pdfium_bridge {
namespace {

std::unordered_map<FpdfDocumentRecord*, std::unique_ptr<FpdfDocumentRecord>>& Records() {
    static std::unordered_map<FpdfDocumentRecord*, std::unique_ptr<FpdfDocumentRecord>> records;
    return records;
}

}  // namespace

FPDF_DOCUMENT AddDocumentRecord(uint32_t document, uint32_t bytes, RecipePointer recipe) {
    try {
        auto record = std::make_unique<FpdfDocumentRecord>(
            FpdfDocumentRecord{InstanceGeneration(), document, bytes, std::move(recipe)});
        FpdfDocumentRecord* const handle = record.get();
        Records().emplace(handle, std::move(record));
        return handle;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

FpdfDocumentRecord* FindDocumentRecord(FPDF_DOCUMENT handle) {
    const auto found = Records().find(handle);
    return found == Records().end() ? nullptr : found->second.get();
}

bool IsLiveDocument(const FpdfDocumentRecord& record) {
    return LiveModule() != nullptr && record.generation == InstanceGeneration();
}

void RemoveDocumentRecord(FpdfDocumentRecord* record) {
    Records().erase(record);
}

bool AnyLiveDocument() {
    for (const auto& [handle, record] : Records()) {
        if (IsLiveDocument(*record)) {
            return true;
        }
    }
    return false;
}


std::vector<FpdfDocumentRecord*> DocumentRecordsOf(uint32_t generation) {
    std::vector<FpdfDocumentRecord*> found;
    for (const auto& [handle, record] : Records()) {
        if (record->generation == generation) {
            found.push_back(handle);
        }
    }
    return found;
}

}  // namespace pdfium_bridge
