#pragma once
#include <string>

namespace comclass {

// True when a search for the path finds a directory entry: an existing file, a folder, or a pattern that
// matches something. Every failure of the test, a raised error included, reads as False.
bool FileExists(const std::wstring& path) noexcept;

}  // namespace comclass
