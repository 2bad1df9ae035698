// The module's linear memory: a 32-bit process starts with a smaller reservation and must move to a larger
// one without losing a byte once PDFium's heap outgrows it.
#include <gtest/gtest.h>
#include <windows.h>

#include "pdfium/bridge/wasm/LinearMemory.h"

using namespace pdfium_bridge;

namespace {

constexpr uint32_t PageSize = 65536;
constexpr uint32_t InitialPages = 284;  // what the module asks for
constexpr uint32_t MaxPages = 32768;    // its 2 GiB limit

TEST(LinearMemory, GrowsPastTheFirstReservationKeepingItsBytes) {
    wasm_rt_memory_t memory{};
    ASSERT_TRUE(AllocateLinearMemory(memory, InitialPages, MaxPages));
    ASSERT_EQ(memory.size, InitialPages * PageSize);
    memory.data[0] = 0x5A;
    memory.data[memory.size - 1] = 0xA5;

    // 320 MiB more: beyond the 256 MiB that a 32-bit process reserves at first.
    constexpr uint32_t Delta = 5120;
    ASSERT_EQ(GrowLinearMemory(memory, Delta), InitialPages);
    EXPECT_EQ(memory.pages, InitialPages + Delta);
    EXPECT_EQ(memory.size, (InitialPages + Delta) * PageSize);
    EXPECT_EQ(memory.data[0], 0x5A);
    EXPECT_EQ(memory.data[InitialPages * PageSize - 1], 0xA5);
    bool newPagesZeroAndWritable = true;
    for (uint32_t page = InitialPages; page < memory.pages; ++page) {
        uint8_t& byte = memory.data[page * PageSize + PageSize / 2];
        newPagesZeroAndWritable = newPagesZeroAndWritable && byte == 0;
        byte = 1;
    }
    EXPECT_TRUE(newPagesZeroAndWritable);

    EXPECT_EQ(GrowLinearMemory(memory, MaxPages), UINT32_MAX) << "past the module's limit";
    EXPECT_EQ(memory.pages, InitialPages + Delta) << "a refused growth changes nothing";
    EXPECT_EQ(GrowLinearMemory(memory, 0), InitialPages + Delta);

    FreeLinearMemory(memory);
    EXPECT_EQ(memory.data, nullptr);
}

TEST(LinearMemory, MovesWhenTheAddressesBehindItAreTaken) {
    wasm_rt_memory_t memory{};
    ASSERT_TRUE(AllocateLinearMemory(memory, InitialPages, MaxPages));
    MEMORY_BASIC_INFORMATION reserved{};
    ASSERT_NE(VirtualQuery(memory.data + memory.size, &reserved, sizeof reserved), 0u);
    uint8_t* const end = static_cast<uint8_t*>(reserved.BaseAddress) + reserved.RegionSize;
    const uint32_t reservedPages = static_cast<uint32_t>((end - memory.data) / PageSize);
    if (reservedPages >= MaxPages) {
        FreeLinearMemory(memory);
        GTEST_SKIP() << "this process reserves the whole limit at once";
    }
    // Whatever holds the addresses right behind the range, the memory cannot grow in place.
    void* const blocker = VirtualAlloc(end, PageSize, MEM_RESERVE, PAGE_NOACCESS);
    uint8_t* const before = memory.data;
    memory.data[12345] = 0x77;
    ASSERT_EQ(GrowLinearMemory(memory, reservedPages + 16 - InitialPages), InitialPages);
    EXPECT_NE(memory.data, before);
    EXPECT_EQ(memory.data[12345], 0x77);
    memory.data[memory.size - 1] = 1;
    FreeLinearMemory(memory);
    if (blocker != nullptr) {
        VirtualFree(blocker, 0, MEM_RELEASE);
    }
}

// The state of the pages at address: MEM_COMMIT, MEM_RESERVE or MEM_FREE.
DWORD PageState(const uint8_t* address) {
    MEMORY_BASIC_INFORMATION region{};
    return VirtualQuery(address, &region, sizeof region) != 0 ? region.State : 0;
}

// The functions act on the memory they are given: allocating, growing or freeing one memory leaves the address
// ranges of another as they were.
TEST(LinearMemory, TwoMemoriesAliveAtOnceKeepTheirOwnAddressRanges) {
    wasm_rt_memory_t first{};
    wasm_rt_memory_t second{};
    ASSERT_TRUE(AllocateLinearMemory(first, InitialPages, MaxPages));
    ASSERT_TRUE(AllocateLinearMemory(second, InitialPages, MaxPages));
    ASSERT_EQ(PageState(first.data), static_cast<DWORD>(MEM_COMMIT)) << "allocating one memory released the other";
    first.data[0] = 0x11;
    second.data[second.size - 1] = 0x22;

    // Past the 256 MiB that a 32-bit process reserves at first, so the second memory extends or moves.
    constexpr uint32_t Delta = 5120;
    ASSERT_EQ(GrowLinearMemory(second, Delta), InitialPages);
    ASSERT_EQ(PageState(first.data + first.size - 1), static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(first.data[0], 0x11);
    EXPECT_EQ(first.pages, InitialPages);
    EXPECT_EQ(second.data[InitialPages * PageSize - 1], 0x22);

    uint8_t* const firstData = first.data;
    FreeLinearMemory(first);
    EXPECT_EQ(PageState(firstData), static_cast<DWORD>(MEM_FREE));
    ASSERT_EQ(PageState(second.data + second.size - 1), static_cast<DWORD>(MEM_COMMIT))
        << "freeing one memory released the other";
    ASSERT_EQ(GrowLinearMemory(second, 16), InitialPages + Delta);
    second.data[second.size - 1] = 1;
    EXPECT_EQ(second.data[InitialPages * PageSize - 1], 0x22);
    FreeLinearMemory(second);
}

TEST(LinearMemory, CanBeAllocatedAgainAfterItWasFreed) {
    for (int round = 0; round < 3; ++round) {
        wasm_rt_memory_t memory{};
        ASSERT_TRUE(AllocateLinearMemory(memory, InitialPages, MaxPages));
        ASSERT_EQ(GrowLinearMemory(memory, 16), InitialPages);
        memory.data[memory.size - 1] = 1;
        FreeLinearMemory(memory);
    }
}

}  // namespace
