// A stand-in PDF library for the binding tests, built under the name the component loads. It exports every
// PDF function the component declares except FPDF_SaveAsCopy, with the caller-cleans convention, and its
// results are made from all of its arguments so that a call with a wrong convention or argument order shows.
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {
int initCount = 0;
int closeCount = 0;
char newDocument;
}  // namespace

extern "C" {

__declspec(dllexport) void __cdecl FPDF_InitLibrary() { ++initCount; }

__declspec(dllexport) void* __cdecl FPDF_CreateNewDocument() { return &newDocument; }

// Opens "documents" whose password is "open": the handle is the data's address plus the length.
__declspec(dllexport) void* __cdecl FPDF_LoadMemDocument(const void* data, int size, const char* password) {
    if (!password || std::strcmp(password, "open") != 0) return nullptr;
    return static_cast<char*>(const_cast<void*>(data)) + size;
}

// Leaves a last error of its own, so that a caller can see it kept after a PDF call too.
__declspec(dllexport) int __cdecl FPDF_GetPageCount(void* document) {
    SetLastError(0x4242);
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(document) & 0xFFFF);
}

__declspec(dllexport) int __cdecl FPDF_ImportPages(void* destination, void* source, const char* range, int index) {
    const auto dest = static_cast<int>(reinterpret_cast<std::uintptr_t>(destination));
    const auto src = static_cast<int>(reinterpret_cast<std::uintptr_t>(source));
    return dest * 1000 + src * 100 + (range ? static_cast<int>(std::strlen(range)) : 0) * 10 + index;
}

__declspec(dllexport) unsigned long __cdecl FPDF_GetLastError() { return 4; }

__declspec(dllexport) void __cdecl FPDF_CloseDocument(void* document) {
    if (document) ++closeCount;
}

// For the tests only: how often the library was initialised and documents were closed.
__declspec(dllexport) int __cdecl FixtureInitCount() { return initCount; }
__declspec(dllexport) int __cdecl FixtureCloseCount() { return closeCount; }
}
