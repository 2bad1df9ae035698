// How each open document can be made again in a new instance: what it was opened from and the imports made
// into it since. A trap takes the instance and every document in it; the documents the trapping call did not
// read are made again from their recipes, and so is a document a failed import left pages in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "session/InputCopy.h"

namespace pdfium_bridge {

struct DocumentRecipe;
using RecipePointer = std::shared_ptr<const DocumentRecipe>;

struct DocumentRecipe {
    // A new document (no bytes), or one loaded from bytes with a password.
    struct Opened {
        std::shared_ptr<const InputCopy> bytes;
        std::optional<std::string> password;
    };
    // The pages of source, chosen by range, inserted at index into the document into was.
    struct Imported {
        RecipePointer into;
        RecipePointer source;
        std::optional<std::string> range;
        int index;
    };
    std::variant<Opened, Imported> step;
};

// Recipes; null when memory for one is short (the document then cannot be made again) or when a part is null.
RecipePointer NewDocumentRecipe();
RecipePointer LoadedDocumentRecipe(const void* data, uint32_t size, const char* password);
RecipePointer ImportedRecipe(const RecipePointer& into, const RecipePointer& source, const char* range, int index);

}  // namespace pdfium_bridge
