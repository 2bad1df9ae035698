#include "ClassTable.h"

#include <array>

#include "Fasciler.h"
#include "TevraFascilo.h"
#include "about/AboutBox.h"

namespace comclass {

std::span<const ClassEntry> ClassTable() {
    // Built on first use: the identifiers are constants of other translation units.
    static const std::array<ClassEntry, 2> entries = {{
        {CreateFasciler, CLSID_Fasciler, L"Fasciler"},
        // The About box's form; never registered, no client asks for it.
        {about::CreateAboutMe, about::CLSID_AboutMe, L"AboutMe"},
    }};
    return entries;
}

}  // namespace comclass
