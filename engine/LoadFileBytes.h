#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Reads a whole input file into bytes. 0 on success, else a logged failure code; raises for files that
// cannot be held in memory (2 GiB up to 4 GiB).
int32_t LoadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes);

}  // namespace engine
