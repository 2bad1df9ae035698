#pragma once
// The About box declares the shell's ShellExecuteW itself, bound at its first call like the engine's functions.
#include <windows.h>

#include "engine/ExternalDeclarations.h"

namespace about {

inline engine::ExternalFunction<HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT)> ShellExecuteW{
    engine::declared::Shell32, "ShellExecuteW"};

}  // namespace about
