#include "IncompressibleData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pdfium_bridge {

namespace {

// Below this size a stream costs little to deflate whatever it holds.
constexpr size_t SmallestJudged = 512;
// Bits per byte of the byte distribution from which deflating's codes cannot win more than about 6%.
constexpr double EvenSpread = 7.5;
// Repeats are counted over at most this many positions, taken from the start, middle and end of the data, so
// that a look at a large stream stays short; the distribution is taken over every byte.
constexpr size_t LookedAt = 64 * 1024;
constexpr size_t Windows = 4;
// A 4-byte sequence seen before is a match deflate could use; with fewer than one position in ten starting
// one, the matches cannot make up for the codes.
constexpr size_t RepeatsPerTen = 1;
// Remembered sequences: as many as deflate's own hash table at its usual settings.
constexpr unsigned TableBits = 15;

double BitsPerByte(const uint8_t* data, size_t size) {
    std::array<size_t, 256> counts{};
    for (size_t i = 0; i < size; ++i) {
        ++counts[data[i]];
    }
    double bits = 0;
    for (const size_t count : counts) {
        if (count != 0) {
            const double share = static_cast<double>(count) / static_cast<double>(size);
            bits -= share * std::log2(share);
        }
    }
    return bits;
}

uint32_t Read32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The positions of one window that start a 4-byte sequence already seen in it.
size_t Repeats(const uint8_t* data, size_t size, std::vector<uint32_t>& table) {
    // Zero is also what an empty slot holds: a run of zero bytes counts as repeating, as it would for deflate.
    std::fill(table.begin(), table.end(), 0u);
    size_t repeats = 0;
    for (size_t i = 0; i + 4 <= size; ++i) {
        const uint32_t sequence = Read32(data + i);
        uint32_t& slot = table[(sequence * 2654435761u) >> (32 - TableBits)];
        repeats += slot == sequence ? 1 : 0;
        slot = sequence;
    }
    return repeats;
}

}  // namespace

bool LooksIncompressible(const uint8_t* data, size_t size) {
    if (size < SmallestJudged || BitsPerByte(data, size) < EvenSpread) {
        return false;
    }
    std::vector<uint32_t> table(size_t{1} << TableBits);
    size_t positions = 0;
    size_t repeats = 0;
    if (size <= LookedAt) {
        positions = size - 3;
        repeats = Repeats(data, size, table);
    } else {
        constexpr size_t Window = LookedAt / Windows;
        for (size_t w = 0; w < Windows; ++w) {
            const size_t start = (size - Window) / (Windows - 1) * w;
            positions += Window - 3;
            repeats += Repeats(data + start, Window, table);
        }
    }
    return repeats * 10 < positions * RepeatsPerTen;
}

}  // namespace pdfium_bridge
