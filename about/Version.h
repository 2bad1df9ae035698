#pragma once
// The component's version, the same four numbers as its version resource.
#include <cstdint>

namespace about {

constexpr int16_t VersionMajor() noexcept { return 1; }
constexpr int16_t VersionMinor() noexcept { return 0; }
constexpr int16_t VersionBuild() noexcept { return 0; }
constexpr int16_t VersionRevision() noexcept { return 8; }

}  // namespace about
