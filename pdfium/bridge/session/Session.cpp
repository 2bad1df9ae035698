/*
 * Runs every PDFium call the session makes and keeps its documents tied to the instance that made
 * them. Each record carries the generation of the instance it was made in, and a record counts as
 * live only while that generation is the current instance's. Every module call passes through
 * Checked, which turns refused memory growth into OutOfMemory and a trap into recovery, blaming
 * the document the call read. Register gives a newly made document a record and a recipe. Closing
 * the last live document may give back idle memory.
 */
#include "session/Session.h"

#include "session/DocumentRecipes.h"

namespace pdfium_bridge {

CallResult Session::Begin() {
    reported_ = CallResult::Ok;
    return EnsureInstance();
}

CallResult Session::EnsureInstance() {
    if (instance_ != nullptr) {
        return CallResult::Ok;
    }
    // The generation is counted only once Build succeeds, so successive instances are numbered 1,
    // 2, 3 with no gaps left by failed builds.
    auto built = ModuleInstance::Build(instancesBuilt_ + 1);
    if (!built.Ok()) {
        return built.Result();
    }
    instance_ = std::move(*built);
    ++instancesBuilt_;
    return CallResult::Ok;
}

bool Session::IsLive(const FpdfDocumentRecord& record) const {
    return instance_ != nullptr && record.generation == instance_->Generation();
}

CallResult Session::WhyDead(const FpdfDocumentRecord& record) {
    return record.lostTo == CallResult::OutOfMemory ? CallResult::OutOfMemory : CallResult::DeadDocument;
}

bool Session::AnyLiveDocument() const {
    return instance_ != nullptr && documents_.AnyOf(instance_->Generation());
}

CallResult Session::Checked(CallResult result, const FpdfDocumentRecord* culprit) {
    // Growth is checked before the result, so a call that returned Ok, or anything else, after its
    // memory could not grow still reports OutOfMemory.
    if (instance_ != nullptr && instance_->GrowthRefused()) {
        Recover(culprit, CallResult::OutOfMemory);
        return CallResult::OutOfMemory;
    }
    if (result == CallResult::Trapped) {
        Recover(culprit, CallResult::Trapped);
    }
    return result;
}

Expected<FPDF_DOCUMENT> Session::Register(const ModuleDocument& made, RecipePointer recipe) {
    // A zero document means PDFium made none; a null handle is returned as a success, and PDFium's
    // own last error explains it.
    if (made.document == 0) {
        return FPDF_DOCUMENT{nullptr};
    }
    const auto added = documents_.Add(instance_->Generation(), made, std::move(recipe));
    if (!added.Ok()) {
        // The close goes through Checked, so a trap while closing still leads to recovery.
        Checked(pdfium_bridge::CloseDocument(*instance_, made), nullptr);
    }
    return added;
}

Expected<FPDF_DOCUMENT> Session::CreateDocument() {
    const auto created = Checked(pdfium_bridge::CreateDocument(*instance_), nullptr);
    if (!created.Ok()) {
        return created.Result();
    }
    return Register(*created, NewDocumentRecipe());
}

Expected<FPDF_DOCUMENT> Session::LoadDocument(const void* data, uint32_t size, const char* password) {
    // The recipe, with its copy of the bytes, is made on this thread while the module reads them.
    RecipePointer recipe;
    // The lambda captures recipe by reference, and the task must outlive the call, which returns
    // before this scope ends.
    auto makeRecipe = [&] { recipe = LoadedDocumentRecipe(data, size, password); };
    const auto loaded = Checked(
        pdfium_bridge::LoadDocument(*instance_, {data, nullptr, size}, password, ThreadTask::Of(makeRecipe)),
        nullptr);
    if (!loaded.Ok()) {
        return loaded.Result();
    }
    return Register(*loaded, std::move(recipe));
}

Expected<int> Session::PageCount(const FpdfDocumentRecord& record) {
    return Checked(pdfium_bridge::PageCount(*instance_, record.made), &record);
}

Expected<bool> Session::ImportPages(FpdfDocumentRecord& destination, const FpdfDocumentRecord& source,
                                    const char* range, int index) {
    const auto result =
        Checked(pdfium_bridge::ImportPages(*instance_, destination.made, source.made, range, index), &source);
    if (!result.Ok()) {
        return result.Result();
    }
    // If no pages were inserted, the destination is unchanged and the call simply reports false.
    if (!result->imported) {
        // Without a recipe (memory for one was short) the document keeps what was inserted rather than be lost.
        if (result->pagesInserted != 0 && destination.recipe != nullptr) {
            const CallResult remade = Remake(destination);
            // OutOfMemory from Remake passes through. Any other outcome, including a remake that
            // left the destination dead, reports PartialImport.
            return remade == CallResult::OutOfMemory ? remade : CallResult::PartialImport;
        }
        return false;
    }
    destination.recipe = ImportedRecipe(destination.recipe, source.recipe, range, index);
    // The recorded size grows by the source's, so 1000 plus 400 gives 1400.
    destination.made.size += source.made.size;
    return true;
}

Expected<unsigned long> Session::PdfiumLastError() {
    if (instance_ == nullptr) {
        return static_cast<unsigned long>(FPDF_ERR_SUCCESS);
    }
    return Checked(pdfium_bridge::LastError(*instance_), nullptr);
}

Expected<bool> Session::SaveCopy(const FpdfDocumentRecord& record, FPDF_FILEWRITE* writer, FPDF_DWORD flags) {
    return Checked(pdfium_bridge::SaveCopy(*instance_, record.made, writer, flags), &record);
}

void Session::CloseDocument(FpdfDocumentRecord* record) {
    if (IsLive(*record)) {
        // This is cleared first, so that what is reported is the close's own failure.
        reported_ = CallResult::Ok;
        Checked(pdfium_bridge::CloseDocument(*instance_, record->made), record);
    }
    documents_.Remove(record);
    // The check runs after removal, so closing the last live document can give back idle memory
    // now, unless the address space lets it wait.
    if (!AnyLiveDocument() && !AddressSpaceKeepsIdleMemory()) {
        ReleaseIdleMemory();
    }
}

}  // namespace pdfium_bridge
