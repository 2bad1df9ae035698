// The small blocks the module frees and gets back: a kept block must only ever serve a request that the heap
// itself would have given a chunk of that size, and only blocks the heap's headers call in use may be kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pdfium/bridge/instance/RecycledBlocks.h"

using pdfium_bridge::RecycledBlocks;

namespace {

constexpr uint32_t InUse = 2;
constexpr uint32_t PreviousInUse = 1;

// A stretch of module memory in which blocks get the heap's 4-byte headers.
struct Memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64 * 1024, 0xCD);

    uint32_t Block(uint32_t address, uint32_t header) {
        std::memcpy(bytes.data() + address - 4, &header, sizeof header);
        return address;
    }
    bool Free(RecycledBlocks& kept, uint32_t address) const {
        return kept.Keep(bytes.data(), bytes.size(), address);
    }
};

TEST(RecycledBlocks, AFreedBlockServesTheNextRequestOfItsChunkSizeOnce) {
    Memory memory;
    RecycledBlocks kept;
    ASSERT_TRUE(memory.Free(kept, memory.Block(64, 16 | InUse | PreviousInUse)));
    EXPECT_EQ(kept.Take(5), 64u);
    EXPECT_EQ(kept.Take(5), 0u);
}

// A chunk of `chunk` bytes serves exactly the requests the heap rounds to it: 4 bytes of header, then a
// multiple of 8, and never less than 16.
TEST(RecycledBlocks, AKeptChunkServesOnlyTheRequestsTheHeapRoundsToItsSize) {
    struct Case {
        uint32_t chunk, smallest, largest;
    };
    for (const Case& c : {Case{16, 0, 12}, Case{24, 13, 20}, Case{32, 21, 28}, Case{256, 245, 252},
                          Case{512, 501, 508 /* the largest kept */}}) {
        SCOPED_TRACE(c.chunk);
        for (uint32_t size = c.smallest; size <= c.largest; ++size) {
            EXPECT_EQ(RecycledBlocks::ChunkFor(size), c.chunk) << size;
        }
        for (const uint32_t other : {c.smallest == 0 ? c.largest + 1 : c.smallest - 1, c.largest + 1}) {
            Memory memory;
            RecycledBlocks kept;
            ASSERT_TRUE(memory.Free(kept, memory.Block(1024, c.chunk | InUse)));
            EXPECT_EQ(kept.Take(other), 0u) << other;
            EXPECT_EQ(kept.Take(c.largest), 1024u);
        }
    }
}

// What is not a small block in use, as far as the header says, goes to the heap, which knows what to do with
// it; so does a block whose address the module could not have got from the heap.
TEST(RecycledBlocks, WhatIsNotASmallBlockInUseIsLeftToTheHeap) {
    struct Case {
        const char* what;
        uint32_t address, header;
    };
    const uint32_t end = 64 * 1024;
    for (const Case& c : {Case{"larger than kept", 64, 520 | InUse},
                          Case{"free already (a second free)", 64, 16 | PreviousInUse},
                          Case{"neither flag: the heap's own large kind", 64, 16},
                          Case{"a size below the smallest chunk", 64, 8 | InUse},
                          Case{"an address off the heap's alignment", 68, 16 | InUse},
                          Case{"no block: address 0", 0, 0},
                          Case{"an address with no room for a header", 4, 0}}) {
        SCOPED_TRACE(c.what);
        Memory memory;
        RecycledBlocks kept;
        if (c.address >= 4) memory.Block(c.address, c.header);
        EXPECT_FALSE(memory.Free(kept, c.address));
        for (uint32_t size : {0u, 12u, 100u, 508u}) EXPECT_EQ(kept.Take(size), 0u);
    }
    for (const uint32_t address : {end + 8, 0xFFFFFFF8u}) {
        Memory memory;
        RecycledBlocks kept;
        EXPECT_FALSE(memory.Free(kept, address)) << address;
    }
}

TEST(RecycledBlocks, BlocksBeyondTheRoomForTheirSizeGoToTheHeap) {
    Memory memory;
    RecycledBlocks kept;
    uint32_t address = 64;
    for (uint32_t i = 0; i < RecycledBlocks::KeptPerSize; ++i, address += 32) {
        ASSERT_TRUE(memory.Free(kept, memory.Block(address, 32 | InUse))) << i;
    }
    EXPECT_FALSE(memory.Free(kept, memory.Block(address, 32 | InUse)));
    // Another size still has room.
    EXPECT_TRUE(memory.Free(kept, memory.Block(address, 24 | InUse)));
    for (uint32_t i = 0; i < RecycledBlocks::KeptPerSize; ++i) EXPECT_NE(kept.Take(24), 0u) << i;
}

TEST(RecycledBlocks, ForgottenBlocksAreNotHandedOut) {
    Memory memory;
    RecycledBlocks kept;
    ASSERT_TRUE(memory.Free(kept, memory.Block(64, 16 | InUse)));
    ASSERT_TRUE(memory.Free(kept, memory.Block(128, 512 | InUse)));
    kept.Forget();
    EXPECT_EQ(kept.Take(1), 0u);
    EXPECT_EQ(kept.Take(400), 0u);
}

}  // namespace
