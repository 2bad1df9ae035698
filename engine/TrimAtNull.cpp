#include "AppendPdfs.h"

#include "ExternalDeclarations.h"

namespace engine {

// The text a Windows call wrote into a fixed buffer: everything before the first NUL.
std::wstring TrimAtNull(const std::wstring& text) {
    return text.substr(0, static_cast<size_t>(declared::lstrlenW(text.c_str())));
}

}  // namespace engine
