#pragma once
// The About box as the COM surface sees it: one process-wide AboutMe, shown modally by About().
#include <windows.h>
#include <unknwn.h>

namespace about {

// Creates the process-wide AboutMe on first use and shows it modally. Raises runtime::RuntimeError
// (400 "Form already displayed; can't show modally") when the box is already on screen.
void About();

// Class-table creator: stores a new AboutMe holding one reference in *target, releasing what *target held.
// E_POINTER for a null target, E_OUTOFMEMORY when no object can be made; a design that fails to load raises
// runtime::RuntimeError after *target already holds the object, so call it inside the COM boundary.
HRESULT CreateAboutMe(IUnknown** target);

// The AboutMe class id; generated once, never changed.
extern const CLSID CLSID_AboutMe;

}  // namespace about
