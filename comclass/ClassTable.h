#pragma once
// The system's classes as the server knows them, ended by an all-zero entry.
#include <windows.h>
#include <unknwn.h>

#include <span>

namespace comclass {

// Stores a new instance holding one reference in *target.
using ClassCreator = HRESULT(__cdecl*)(IUnknown** target);

struct ClassEntry {
    ClassCreator Create;  // null for a class that cannot be created on its own
    CLSID ClassId;
    const wchar_t* Name;
    DWORD MiscStatus;     // would matter only for a control
    UINT ToolboxBitmap;
};

// Every entry, the terminating all-zero one included.
std::span<const ClassEntry> ClassTable();

}  // namespace comclass
