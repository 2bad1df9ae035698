// A DLL that starts a thread: the specimen that shows the product's static check refusing one that does.
#include <windows.h>

namespace {

DWORD WINAPI Idle(void*) { return 0; }

}  // namespace

extern "C" __declspec(dllexport) BOOL __cdecl StartIdleThread() {
    const HANDLE thread = CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr);
    if (thread == nullptr) return FALSE;
    CloseHandle(thread);
    return TRUE;
}
