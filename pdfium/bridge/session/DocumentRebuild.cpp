// Making documents again from their recipes: after a trap took their instance, and after an import that failed
// part-way left pages behind in its destination.
#include <vector>

#include "session/Session.h"

namespace pdfium_bridge {
namespace {

const char* TextOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// A document that could not be made without a trap: PDFium refused its bytes or one of its imports, or memory
// was short.
constexpr ModuleDocument NotMade{0, 0};

// Makes the document of a recipe in the instance: the document it began as, then each import in order.
// Trapped when a module call trapped on the way (the instance is then not to be used again); otherwise the
// document, NotMade when it could not be made.
Expected<ModuleDocument> Make(ModuleInstance& instance, const DocumentRecipe& recipe) {
    std::vector<const DocumentRecipe::Imported*> imports;
    const DocumentRecipe* first = &recipe;
    while (const auto* imported = std::get_if<DocumentRecipe::Imported>(&first->step)) {
        imports.push_back(imported);
        first = imported->into.get();
    }
    const auto& opened = std::get<DocumentRecipe::Opened>(first->step);
    const Expected<ModuleDocument> made =
        opened.bytes != nullptr
            ? LoadDocument(instance, {nullptr, opened.bytes.get(), opened.bytes->Size()}, TextOrNull(opened.password))
            : CreateDocument(instance);
    if (made.Result() == CallResult::Trapped) {
        return CallResult::Trapped;
    }
    if (!made.Ok() || made->document == 0) {
        return NotMade;
    }
    for (auto step = imports.rbegin(); step != imports.rend(); ++step) {
        const Expected<ModuleDocument> source = Make(instance, *(*step)->source);
        if (!source.Ok()) {
            return CallResult::Trapped;
        }
        bool imported = false;
        if (source->document != 0) {
            const auto result =
                ImportPages(instance, made->document, source->document, TextOrNull((*step)->range), (*step)->index);
            if (result.Result() == CallResult::Trapped || CloseDocument(instance, *source) == CallResult::Trapped) {
                return CallResult::Trapped;
            }
            imported = result.Ok() && result->imported;
        }
        if (!imported) {
            return CloseDocument(instance, *made) == CallResult::Trapped ? Expected<ModuleDocument>(CallResult::Trapped)
                                                                          : NotMade;
        }
    }
    return made;
}

void MarkDead(FpdfDocumentRecord& record) {
    record.generation = 0;
}

}  // namespace

void Session::Revive(FpdfDocumentRecord& record, const ModuleDocument& made) const {
    record.generation = instance_->Generation();
    record.document = made.document;
    record.bytes = made.bytes;
}

void Session::Recover(const FpdfDocumentRecord* culprit) {
    reported_ = CallResult::Trapped;
    const uint32_t trapped = instancesBuilt_;
    instance_.reset();
    std::vector<FpdfDocumentRecord*> pending;
    for (FpdfDocumentRecord* record : documents_.RecordsOf(trapped)) {
        if (record == culprit || record->recipe == nullptr) {
            MarkDead(*record);
        } else {
            pending.push_back(record);
        }
    }
    if (culprit != nullptr) {
        MarkDead(*const_cast<FpdfDocumentRecord*>(culprit));
    }
    // Each round either makes every pending document or loses the one whose making trapped, so it ends.
    for (;;) {
        if (pending.empty()) {
            return;
        }
        if (EnsureInstance() != CallResult::Ok) {
            for (FpdfDocumentRecord* record : pending) {
                MarkDead(*record);
            }
            return;
        }
        bool trappedAgain = false;
        for (size_t i = 0; i < pending.size() && !trappedAgain;) {
            FpdfDocumentRecord& record = *pending[i];
            const Expected<ModuleDocument> made = Make(*instance_, *record.recipe);
            if (made.Ok() && made->document != 0) {
                Revive(record, *made);
                ++i;
                continue;
            }
            if (made.Result() == CallResult::Trapped) {
                instance_.reset();
                trappedAgain = true;
            }
            MarkDead(record);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (!trappedAgain) {
            return;
        }
    }
}

void Session::Remake(FpdfDocumentRecord& record) {
    if (Checked(pdfium_bridge::CloseDocument(*instance_, {record.document, record.bytes}), &record) != CallResult::Ok) {
        return;
    }
    const Expected<ModuleDocument> made = record.recipe != nullptr ? Make(*instance_, *record.recipe) : NotMade;
    if (made.Ok() && made->document != 0) {
        Revive(record, *made);
        return;
    }
    Checked(made.Result(), &record);
    MarkDead(record);
}

}  // namespace pdfium_bridge
