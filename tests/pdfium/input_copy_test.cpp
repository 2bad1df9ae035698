// The copies of inputs the bridge keeps for its recipes: each must give back exactly the bytes it was made from,
// whatever else lives beside it, and the memory that holds them must serve copy after copy instead of growing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfium/bridge/session/CopyRegions.h"
#include "pdfium/bridge/session/InputCopy.h"

using pdfium_bridge::CopyRegionBytes;
using pdfium_bridge::InputCopy;
using pdfium_bridge::ReleaseUnusedCopyRegions;

namespace {

using Copy = std::shared_ptr<const InputCopy>;

// Bytes that differ from one input to the next and along each one.
std::string InputBytes(size_t size, int seed) {
    std::string bytes(size, '\0');
    uint32_t state = 2654435761u * static_cast<uint32_t>(seed + 1);
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

Copy MakeCopy(const std::string& bytes) {
    return InputCopy::Make(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// True when the copy writes exactly the bytes and nothing past them.
testing::AssertionResult GivesBack(const Copy& copy, const std::string& bytes) {
    if (copy == nullptr) return testing::AssertionFailure() << "no copy";
    if (copy->Size() != bytes.size()) return testing::AssertionFailure() << "size " << copy->Size();
    std::string out(bytes.size() + 16, '\x5A');
    if (copy->CopyTo(reinterpret_cast<uint8_t*>(out.data())) != pdfium_bridge::CallResult::Ok)
        return testing::AssertionFailure() << "CopyTo failed";
    if (out.compare(0, bytes.size(), bytes) != 0) return testing::AssertionFailure() << "other bytes";
    if (out.find_first_not_of('\x5A', bytes.size()) != std::string::npos)
        return testing::AssertionFailure() << "written past the end";
    return testing::AssertionSuccess();
}

class InputCopies : public testing::Test {
protected:
    void SetUp() override {
        ReleaseUnusedCopyRegions();
        ASSERT_EQ(CopyRegionBytes(), 0u) << "copies of another test are still alive";
    }
    void TearDown() override { ReleaseUnusedCopyRegions(); }
};

TEST_F(InputCopies, EveryCopyGivesBackItsOwnBytesWhileTheOthersLive) {
    // Empty, tiny, unaligned, a typical small input, a real-size newsletter, and one larger than a region.
    const std::vector<size_t> sizes = {0, 1, 17, 92'161, 1'258'291, (8u << 20) + 1, 3, 65'536};
    std::vector<std::string> inputs;
    std::vector<Copy> copies;
    for (size_t i = 0; i < sizes.size(); ++i) {
        inputs.push_back(InputBytes(sizes[i], static_cast<int>(i)));
        copies.push_back(MakeCopy(inputs.back()));
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_TRUE(GivesBack(copies[i], inputs[i])) << "input of " << sizes[i] << " bytes";
    }
}

TEST_F(InputCopies, CopiesGivenBackMakeRoomForTheNextOnesWithoutMoreMemory) {
    // A merge of many small inputs holds all their copies until it is closed; the next merge reuses the memory.
    std::vector<std::string> inputs;
    for (int i = 0; i < 40; ++i) inputs.push_back(InputBytes(90'000 + 1'000 * static_cast<size_t>(i), i));
    std::vector<Copy> copies;
    for (const auto& bytes : inputs) copies.push_back(MakeCopy(bytes));
    const uint64_t held = CopyRegionBytes();
    EXPECT_GT(held, 0u);
    copies.clear();
    EXPECT_EQ(CopyRegionBytes(), held) << "kept for the next call";
    for (const auto& bytes : inputs) copies.push_back(MakeCopy(bytes));
    EXPECT_EQ(CopyRegionBytes(), held);

    // A gap left in the middle serves a copy that fits it, beside neighbours that keep their bytes.
    copies[10].reset();
    const std::string smaller = InputBytes(50'000, 99);
    const Copy inGap = MakeCopy(smaller);
    EXPECT_EQ(CopyRegionBytes(), held);
    EXPECT_TRUE(GivesBack(inGap, smaller));
    EXPECT_TRUE(GivesBack(copies[9], inputs[9]));
    EXPECT_TRUE(GivesBack(copies[11], inputs[11]));
}

TEST_F(InputCopies, OnlyTheMemoryNoCopyUsesIsGivenBack) {
    const std::string first = InputBytes(9u << 20, 1);  // a region of its own
    const std::string second = InputBytes(100'000, 2);
    Copy kept = MakeCopy(first);
    Copy dropped = MakeCopy(second);
    dropped.reset();
    ReleaseUnusedCopyRegions();
    EXPECT_GE(CopyRegionBytes(), first.size()) << "the region of a live copy was given back";
    EXPECT_TRUE(GivesBack(kept, first));
    kept.reset();
    ReleaseUnusedCopyRegions();
    EXPECT_EQ(CopyRegionBytes(), 0u);
}

TEST_F(InputCopies, A32BitClientKeepsCopiesBeyondWhatItsAddressSpaceSparesOutsideIt) {
    // 48 MiB of copies: a 32-bit client keeps at most 32 MiB of them in its address space.
    std::vector<std::string> inputs;
    std::vector<Copy> copies;
    for (int i = 0; i < 24; ++i) {
        inputs.push_back(InputBytes(2u << 20, i));
        copies.push_back(MakeCopy(inputs.back()));
    }
    size_t outside = 0;
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_TRUE(GivesBack(copies[i], inputs[i])) << i;
        outside += copies[i] != nullptr && copies[i]->OutsideAddressSpace() ? 1 : 0;
    }
    if (sizeof(void*) < 8) {
        EXPECT_LE(CopyRegionBytes(), 32u << 20);
        EXPECT_GE(outside, 8u);
    } else {
        EXPECT_EQ(outside, 0u);
    }
}

}  // namespace
