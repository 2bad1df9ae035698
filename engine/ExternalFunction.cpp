#include "ExternalFunction.h"

#include "runtime/RuntimeError.h"

namespace engine {

FARPROC BindExternalFunction(const wchar_t* library, const char* entryPoint, std::atomic<HMODULE>& libraryHandle) {
    // The bare name: Windows adds ".dll" and searches its standard order, not our own folder as such.
    HMODULE module = LoadLibraryW(library);
    libraryHandle.store(module);
    if (!module) throw runtime::RuntimeError::BindingFailure(L"Unable to load DLL");
    FARPROC address = GetProcAddress(module, entryPoint);
    if (!address) {
        FreeLibrary(module);
        libraryHandle.store(nullptr);
        throw runtime::RuntimeError::BindingFailure(L"Unable to find DLL entry point");
    }
    // The load is kept for the life of the process: bound addresses must stay valid.
    return address;
}

}  // namespace engine
