#pragma once
#include <string>

#include "ModuleState.h"

namespace engine {

// The input that is the very file a path names, however either is written (case, slashes, relative or "..",
// another link to it): the same volume and file index, or the same full path where a file has no index to
// tell. Null when there is none.
const InputFile* InputAtPath(const std::wstring& path, const InputTable& inputs);

}  // namespace engine
