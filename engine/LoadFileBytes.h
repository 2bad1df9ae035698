#pragma once
#include <cstdint>
#include <string>

#include "InputBuffer.h"

namespace engine {

// Reads a whole input file into the buffer, which then holds exactly its bytes. 0 on success, else a logged
// failure code; raises for files that cannot be held in memory (2 GiB up to 4 GiB). The buffer is left as it
// was by the failures found before the read.
int32_t LoadFileBytes(const std::wstring& path, InputBuffer& bytes);

}  // namespace engine
