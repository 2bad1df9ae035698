#pragma once
// Every external function the component declares itself, bound at first call (see ExternalFunction.h).
// Windows functions are WINAPI; PDFium's are __cdecl, and the library must export them under these names.
#include <windows.h>

#include <cstdint>

#include "ExternalFunction.h"

namespace engine {

// PDFium's published types, as far as the component uses them.
using FpdfDocument = void*;
struct FpdfFileWrite {
    int32_t version;  // always 1
    int32_t(__cdecl* WriteBlock)(FpdfFileWrite* self, const void* data, unsigned long size);
};

namespace declared {

inline constexpr wchar_t Kernel32[] = L"kernel32";
inline constexpr wchar_t Shell32[] = L"shell32";
inline constexpr wchar_t Pdfium[] = L"pdfium_x86";

inline ExternalFunction<HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)>
    CreateFileW{Kernel32, "CreateFileW"};
inline ExternalFunction<DWORD(WINAPI*)(HANDLE, LPDWORD)> GetFileSize{Kernel32, "GetFileSize"};
inline ExternalFunction<BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)> ReadFile{Kernel32, "ReadFile"};
inline ExternalFunction<BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)> WriteFile{Kernel32, "WriteFile"};
inline ExternalFunction<BOOL(WINAPI*)(HANDLE)> CloseHandle{Kernel32, "CloseHandle"};
inline ExternalFunction<BOOL(WINAPI*)(HANDLE)> SetEndOfFile{Kernel32, "SetEndOfFile"};
inline ExternalFunction<BOOL(WINAPI*)(HANDLE, LPBY_HANDLE_FILE_INFORMATION)> GetFileInformationByHandle{
    Kernel32, "GetFileInformationByHandle"};
inline ExternalFunction<BOOL(WINAPI*)(LPCWSTR)> DeleteFileW{Kernel32, "DeleteFileW"};
// Declared twice, one per argument form: a string for the unhide step, an address for ClearReadOnly, so that each
// call site passes what it holds without a cast. Each declaration binds on its own first call; Windows receives
// the same path either way.
inline ExternalFunction<DWORD(WINAPI*)(LPCWSTR)> GetFileAttributesW{Kernel32, "GetFileAttributesW"};
inline ExternalFunction<BOOL(WINAPI*)(LPCWSTR, DWORD)> SetFileAttributesW{Kernel32, "SetFileAttributesW"};
inline ExternalFunction<DWORD(WINAPI*)(const void*)> GetFileAttributesWByAddress{Kernel32, "GetFileAttributesW"};
inline ExternalFunction<BOOL(WINAPI*)(const void*, DWORD)> SetFileAttributesWByAddress{Kernel32, "SetFileAttributesW"};
inline ExternalFunction<BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD)> MoveFileExW{Kernel32, "MoveFileExW"};
inline ExternalFunction<UINT(WINAPI*)(LPCWSTR, LPCWSTR, UINT, LPWSTR)> GetTempFileNameW{Kernel32, "GetTempFileNameW"};
inline ExternalFunction<int(WINAPI*)(LPCWSTR)> lstrlenW{Kernel32, "lstrlenW"};
// The insert arguments are passed as the address of a 32-bit zero; inserts are always ignored.
inline ExternalFunction<DWORD(WINAPI*)(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, const DWORD*)> FormatMessageW{
    Kernel32, "FormatMessageW"};
inline ExternalFunction<LCID(WINAPI*)()> GetUserDefaultLCID{Kernel32, "GetUserDefaultLCID"};
inline ExternalFunction<void*(WINAPI*)(LPCWSTR)> AddDllDirectory{Kernel32, "AddDllDirectory"};
inline ExternalFunction<void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID)> SHChangeNotify{Shell32, "SHChangeNotify"};

inline ExternalFunction<void(__cdecl*)()> FPDF_InitLibrary{Pdfium, "FPDF_InitLibrary"};
inline ExternalFunction<FpdfDocument(__cdecl*)()> FPDF_CreateNewDocument{Pdfium, "FPDF_CreateNewDocument"};
inline ExternalFunction<FpdfDocument(__cdecl*)(const void*, int, const char*)> FPDF_LoadMemDocument{
    Pdfium, "FPDF_LoadMemDocument"};
inline ExternalFunction<int(__cdecl*)(FpdfDocument)> FPDF_GetPageCount{Pdfium, "FPDF_GetPageCount"};
inline ExternalFunction<int(__cdecl*)(FpdfDocument, FpdfDocument, const char*, int)> FPDF_ImportPages{
    Pdfium, "FPDF_ImportPages"};
inline ExternalFunction<unsigned long(__cdecl*)()> FPDF_GetLastError{Pdfium, "FPDF_GetLastError"};
inline ExternalFunction<int(__cdecl*)(FpdfDocument, FpdfFileWrite*, unsigned long)> FPDF_SaveAsCopy{
    Pdfium, "FPDF_SaveAsCopy"};
inline ExternalFunction<void(__cdecl*)(FpdfDocument)> FPDF_CloseDocument{Pdfium, "FPDF_CloseDocument"};

}  // namespace declared
}  // namespace engine
