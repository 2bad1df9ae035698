// The look that decides which streams are stored rather than deflated on save: only data that deflating
// could hardly shrink may be stored, since storing anything else makes the merged file larger.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdfium/bridge/instance/IncompressibleData.h"
#include "tests/support/TestSupport.h"

using pdfium_bridge::LooksIncompressible;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Noise(size_t size, uint32_t seed) {
    const std::string bytes = testing_support::Noise(size, seed);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Repeated(const Bytes& block, size_t times) {
    Bytes bytes;
    for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

Bytes ContentStream(size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
        text += "BT /F1 11 Tf 72 " + std::to_string(720 - line % 60 * 12) + " Td (Line " + std::to_string(line) +
                " of the page text) Tj ET\n";
    }
    return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

// Every byte value equally often, each 4-byte sequence repeating every 256 bytes: even, but deflate's matches
// take it to almost nothing.
Bytes Ramp(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Noise with a stretch of text in the middle: a large stream whose middle only the windows of the look reach.
Bytes NoiseWithText(size_t size) {
    Bytes bytes = Noise(size, 11);
    const Bytes text = ContentStream(size / 2);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(size / 4));
    return bytes;
}

struct Case {
    const char* what;
    Bytes data;
    bool incompressible;
};

TEST(IncompressibleData, OnlyDataDeflateCouldHardlyShrinkIsStored) {
    const Case cases[] = {
        {"noise", Noise(20000, 1), true},
        {"a megabyte of noise, looked at in windows", Noise(1 << 20, 2), true},
        {"noise too short to be worth a look", Noise(300, 3), false},
        {"page content", ContentStream(20000), false},
        {"a block of noise repeated", Repeated(Noise(2048, 4), 10), false},
        {"a block of noise repeated within each window of a large stream", Repeated(Noise(4096, 5), 256), false},
        {"every byte value in turn", Ramp(20000), false},
        {"zeros", Bytes(20000, 0), false},
        {"a large stream half text", NoiseWithText(1 << 20), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LooksIncompressible(c.data.data(), c.data.size()), c.incompressible) << c.what;
    }
}

}  // namespace
