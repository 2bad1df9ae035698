#pragma once
#include <cstdint>
#include <string>

namespace engine {

// The number of pages a page-range string names, or 0 (with a log line) when it cannot be counted.
int32_t CountRangePages(const std::wstring& range);

}  // namespace engine
