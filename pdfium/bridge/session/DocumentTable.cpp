/*
 * Owns every document record in a map keyed by the record's own address. The handle a caller gets
 * is that address, so Find rejects any handle the map does not hold.
 */
#include "session/DocumentTable.h"

#include <new>

namespace pdfium_bridge {

Expected<FPDF_DOCUMENT> DocumentTable::Add(uint32_t generation, const ModuleDocument& made, RecipePointer recipe) {
    try {
        auto record = std::make_unique<FpdfDocumentRecord>(
            FpdfDocumentRecord{generation, made, std::move(recipe), CallResult::Ok});
        FpdfDocumentRecord* const handle = record.get();
        // The key stays valid because the record lives on the heap behind its unique_ptr; Remove's
        // erase frees the record, and its handle then no longer resolves.
        records_.emplace(handle, std::move(record));
        return handle;
    } catch (const std::bad_alloc&) {
        return CallResult::OutOfMemory;
    }
}

FpdfDocumentRecord* DocumentTable::Find(FPDF_DOCUMENT handle) const {
    const auto found = records_.find(handle);
    return found == records_.end() ? nullptr : found->second.get();
}

void DocumentTable::Remove(FpdfDocumentRecord* record) {
    records_.erase(record);
}

std::vector<FpdfDocumentRecord*> DocumentTable::RecordsOf(uint32_t generation) const {
    std::vector<FpdfDocumentRecord*> found;
    for (const auto& [handle, record] : records_) {
        // Generation 0 marks a dead record, so asking for generation 0 lists the dead ones.
        if (record->generation == generation) {
            found.push_back(handle);
        }
    }
    return found;
}

bool DocumentTable::AnyOf(uint32_t generation) const {
    for (const auto& [handle, record] : records_) {
        if (record->generation == generation) {
            return true;
        }
    }
    return false;
}

}  // namespace pdfium_bridge
