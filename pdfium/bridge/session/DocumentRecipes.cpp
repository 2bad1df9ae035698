/*
 * Builds the shared, immutable recipes that record how each document was made; every allocation
 * failure becomes a null recipe rather than an exception, so callers only ever test for null.
 */
#include "session/DocumentRecipes.h"

#include <new>

namespace pdfium_bridge {
namespace {

std::optional<std::string> OptionalText(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

template <typename Step>
RecipePointer MakeRecipe(Step&& step) {
    try {
        return std::make_shared<const DocumentRecipe>(DocumentRecipe{std::forward<Step>(step)});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

RecipePointer NewDocumentRecipe() {
    return MakeRecipe(DocumentRecipe::Opened{});
}

RecipePointer LoadedDocumentRecipe(const void* data, uint32_t size, const char* password) {
    auto bytes = InputCopy::Make(data, size);
    if (bytes == nullptr) {
        return nullptr;
    }
    // The password is copied into a string before MakeRecipe's own try begins, so a bad_alloc from
    // that copy is caught here.
    try {
        return MakeRecipe(DocumentRecipe::Opened{std::move(bytes), OptionalText(password)});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

RecipePointer ImportedRecipe(const RecipePointer& into, const RecipePointer& source, const char* range, int index) {
    // A document with a part that cannot be made again cannot be made again itself.
    if (into == nullptr || source == nullptr) {
        return nullptr;
    }
    try {
        return MakeRecipe(DocumentRecipe::Imported{into, source, OptionalText(range), index});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace pdfium_bridge
