#pragma once
// The system's classes as the server knows them.
#include <windows.h>
#include <unknwn.h>

#include <span>

namespace comclass {

// Stores a new instance holding one reference in *target.
using ClassCreator = HRESULT(__cdecl*)(IUnknown** target);

struct ClassEntry {
    ClassCreator Create;
    CLSID ClassId;
    const wchar_t* Name;
};

std::span<const ClassEntry> ClassTable();

}  // namespace comclass
