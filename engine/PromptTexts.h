#pragma once
// The password prompt's texts in the user's language.
#include <windows.h>

namespace engine {

LCID GetUserLcid();
void SetPromptLanguage(LCID lcid);

}  // namespace engine
