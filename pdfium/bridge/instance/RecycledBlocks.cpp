#include "instance/RecycledBlocks.h"

#include <cstring>

namespace pdfium_bridge {

namespace {

constexpr uint32_t InUse = 2;
constexpr uint32_t Flags = 7;

}  // namespace

bool RecycledBlocks::Keep(const uint8_t* memory, uint64_t memorySize, uint32_t address) {
    // The header is read with the module's own bounds: an address the module made up is only looked at.
    if (address < 8 || address % 8 != 0 || address > memorySize) return false;
    uint32_t header;
    std::memcpy(&header, memory + address - 4, sizeof header);
    const uint32_t chunk = header & ~Flags;
    if ((header & InUse) == 0 || chunk < 16 || chunk > LargestChunk) return false;
    OneSize& blocks = sizes_[chunk / 8];
    if (blocks.count == KeptPerSize) return false;
    blocks.addresses[blocks.count++] = address;
    return true;
}

void RecycledBlocks::Forget() {
    for (OneSize& blocks : sizes_) blocks.count = 0;
}

}  // namespace pdfium_bridge
