#pragma once
// The About box's look: caption, size, fonts, colours and every control, declared in one place.
#include <windows.h>

#include "runtime/FormDesign.h"

namespace about {

runtime::FormDesign AboutMeDesign();

// The picture of MakerLinkImage, drawn with GDI: a fanned stack of pages becoming one document.
void PaintAboutPicture(HDC dc, const RECT& area);

}  // namespace about
