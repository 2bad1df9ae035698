// Small blocks the module frees, kept for its next request of the same size. PDFium makes and drops small
// objects all through a merge, and its heap, compiled into the module, pays a bounds check on every step
// through its bins: about a tenth of the module's time went to allocating and freeing. A block kept here is
// still in use as far as that heap knows, so its bookkeeping stays whole, and it is handed out again in a few
// native instructions.
#pragma once

#include <cstdint>

namespace pdfium_bridge {

// The heap's block layout, which the module's build is checked against: a block at address A has a 4-byte
// header at A - 4 holding its chunk size (header included, a multiple of 8, at least 16) and, in bit 1,
// that the chunk is in use; a request of n bytes gets the chunk size ChunkFor(n).
class RecycledBlocks {
public:
    static constexpr uint32_t LargestChunk = 512;
    static constexpr uint32_t KeptPerSize = 128;

    static constexpr uint32_t ChunkFor(uint32_t size) { return size < 11 ? 16 : (size + 11) & ~7u; }

    // The address of a kept block that serves a request of `size` bytes exactly, or 0: the heap's turn.
    uint32_t Take(uint32_t size) {
        if (size > LargestChunk - 4) return 0;
        OneSize& blocks = sizes_[ChunkFor(size) / 8];
        return blocks.count == 0 ? 0 : blocks.addresses[--blocks.count];
    }

    // The module frees the block at `address` of the memory [memory, memory + memorySize): true when it is
    // kept, false when the heap is to take it (too large, no room left, or not a block in use as the layout
    // says: the heap knows what to make of that one).
    bool Keep(const uint8_t* memory, uint64_t memorySize, uint32_t address);

    // Drops every kept block, with the memory they were in.
    void Forget();

private:
    // The kept blocks of one chunk size.
    struct OneSize {
        uint32_t count = 0;
        uint32_t addresses[KeptPerSize];
    };
    OneSize sizes_[LargestChunk / 8 + 1]{};
};

}  // namespace pdfium_bridge
