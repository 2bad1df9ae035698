#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace comclass {

// Keeps, in order, every non-empty item that exists, in the process-wide FileTable (rebuilt from entry 0 when
// at least one item is kept, untouched otherwise); returns how many were kept. Skipped items leave no trace.
int32_t CollectInputFiles(const std::vector<std::wstring>& items);

}  // namespace comclass
