// The module state of the layers is made of ordinary globals: the C++ run time constructs them before this
// entry point sees process attach and destroys them after process detach. Threads need nothing.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
