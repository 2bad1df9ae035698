#include "session/DocumentRebuild.h"

#include <vector>

#include "session/DocumentTable.h"
#include "instance/PdfiumCalls.h"
#include "instance/ModuleInstance.h"

namespace pdfium_bridge {
namespace {

enum class Outcome { Made, Failed, Trapped };

const char* TextOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// Makes the document of a recipe in the live instance: the document it began as, then each import in order.
Outcome Make(const DocumentRecipe& recipe, ModuleDocument& made) {
    std::vector<const DocumentRecipe::Imported*> imports;
    const DocumentRecipe* first = &recipe;
    while (const auto* imported = std::get_if<DocumentRecipe::Imported>(&first->step)) {
        imports.push_back(imported);
        first = imported->into.get();
    }
    const auto& opened = std::get<DocumentRecipe::Opened>(first->step);
    bool outOfMemory = false;
    const bool ran = opened.bytes != nullptr
                         ? LoadInModule({nullptr, opened.bytes.get(), opened.bytes->Size()},
                                        TextOrNull(opened.password), made, outOfMemory)
                         : CreateInModule(made);
    if (!ran) {
        return Outcome::Trapped;
    }
    if (made.document == 0) {
        return Outcome::Failed;
    }
    for (auto step = imports.rbegin(); step != imports.rend(); ++step) {
        ModuleDocument source{};
        const Outcome sourceMade = Make(*(*step)->source, source);
        if (sourceMade == Outcome::Trapped) {
            return Outcome::Trapped;
        }
        bool imported = false;
        if (sourceMade == Outcome::Made) {
            int inserted = 0;
            if (!ImportInModule(made.document, source.document, TextOrNull((*step)->range), (*step)->index, imported,
                                inserted, outOfMemory) ||
                !CloseInModule(source)) {
                return Outcome::Trapped;
            }
        }
        if (!imported) {
            return CloseInModule(made) ? Outcome::Failed : Outcome::Trapped;
        }
    }
    return Outcome::Made;
}

void MarkDead(FpdfDocumentRecord& record) {
    record.generation = 0;
}

}  // namespace

void RecoverFromTrap(const FpdfDocumentRecord* culprit) {
    const uint32_t trapped = InstanceGeneration();
    DiscardModule();
    std::vector<FpdfDocumentRecord*> pending;
    for (FpdfDocumentRecord* record : DocumentRecordsOf(trapped)) {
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
        if (!EnsureLiveModule()) {
            for (FpdfDocumentRecord* record : pending) {
                MarkDead(*record);
            }
            return;
        }
        bool trappedAgain = false;
        for (size_t i = 0; i < pending.size() && !trappedAgain;) {
            FpdfDocumentRecord& record = *pending[i];
            ModuleDocument made{};
            switch (Make(*record.recipe, made)) {
            case Outcome::Made:
                record.generation = InstanceGeneration();
                record.document = made.document;
                record.bytes = made.bytes;
                ++i;
                break;
            case Outcome::Trapped:
                DiscardModule();
                trappedAgain = true;
                [[fallthrough]];
            case Outcome::Failed:
                MarkDead(record);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        if (!trappedAgain) {
            return;
        }
    }
}

bool RemakeDocument(FpdfDocumentRecord& record) {
    if (!CloseInModule({record.document, record.bytes})) {
        RecoverFromTrap(&record);
        return false;
    }
    ModuleDocument made{};
    const Outcome outcome = record.recipe != nullptr ? Make(*record.recipe, made) : Outcome::Failed;
    if (outcome == Outcome::Made) {
        record.document = made.document;
        record.bytes = made.bytes;
        return true;
    }
    if (outcome == Outcome::Trapped) {
        RecoverFromTrap(&record);
    }
    MarkDead(record);
    return false;
}

}  // namespace pdfium_bridge
