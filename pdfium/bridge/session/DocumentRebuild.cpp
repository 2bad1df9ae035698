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
constexpr ModuleDocument NotMade{0, 0, 0};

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
    Expected<ModuleDocument> made =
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
            const auto result = ImportPages(instance, *made, *source, TextOrNull((*step)->range), (*step)->index);
            if (result.Result() == CallResult::Trapped || CloseDocument(instance, *source) == CallResult::Trapped) {
                return CallResult::Trapped;
            }
            imported = result.Ok() && result->imported;
            made->size += source->size;
        }
        if (!imported) {
            return CloseDocument(instance, *made) == CallResult::Trapped ? Expected<ModuleDocument>(CallResult::Trapped)
                                                                          : NotMade;
        }
    }
    return made;
}

void MarkDead(FpdfDocumentRecord& record, CallResult cause) {
    record.generation = 0;
    record.lostTo = cause;
}

}  // namespace

void Session::Revive(FpdfDocumentRecord& record, const ModuleDocument& made) const {
    record.generation = instance_->Generation();
    record.made = made;
}

void Session::Recover(const FpdfDocumentRecord* culprit, CallResult cause) {
    reported_ = cause;
    const uint32_t failed = instancesBuilt_;
    instance_.reset();
    std::vector<FpdfDocumentRecord*> pending;
    for (FpdfDocumentRecord* record : documents_.RecordsOf(failed)) {
        if (cause == CallResult::OutOfMemory || record == culprit || record->recipe == nullptr) {
            MarkDead(*record, cause);
        } else {
            pending.push_back(record);
        }
    }
    if (culprit != nullptr) {
        MarkDead(*const_cast<FpdfDocumentRecord*>(culprit), cause);
    }
    // Each round either makes every pending document or loses the one whose making trapped, so it ends.
    for (;;) {
        if (pending.empty()) {
            return;
        }
        if (EnsureInstance() != CallResult::Ok) {
            for (FpdfDocumentRecord* record : pending) {
                MarkDead(*record, CallResult::Trapped);
            }
            return;
        }
        bool trappedAgain = false;
        for (size_t i = 0; i < pending.size() && !trappedAgain;) {
            FpdfDocumentRecord& record = *pending[i];
            const Expected<ModuleDocument> made = Make(*instance_, *record.recipe);
            if (instance_->GrowthRefused()) {
                // The documents of the trapped instance no longer fit: the memory ran out under all of them, those
                // made again already included.
                for (FpdfDocumentRecord* lost : pending) {
                    MarkDead(*lost, CallResult::OutOfMemory);
                }
                instance_.reset();
                reported_ = CallResult::OutOfMemory;
                return;
            }
            if (made.Ok() && made->document != 0) {
                Revive(record, *made);
                ++i;
                continue;
            }
            if (made.Result() == CallResult::Trapped) {
                instance_.reset();
                trappedAgain = true;
            }
            MarkDead(record, CallResult::Trapped);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (!trappedAgain) {
            return;
        }
    }
}

CallResult Session::Remake(FpdfDocumentRecord& record) {
    if (const CallResult closed = Checked(pdfium_bridge::CloseDocument(*instance_, record.made), &record);
        closed != CallResult::Ok) {
        return closed;
    }
    const Expected<ModuleDocument> made = record.recipe != nullptr ? Make(*instance_, *record.recipe) : NotMade;
    if (const CallResult checked = Checked(made.Result(), &record); checked != CallResult::Ok) {
        return checked;
    }
    if (made->document == 0) {
        MarkDead(record, CallResult::Trapped);
        return CallResult::Trapped;
    }
    Revive(record, *made);
    return CallResult::Ok;
}

}  // namespace pdfium_bridge
