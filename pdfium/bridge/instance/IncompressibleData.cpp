#include "instance/IncompressibleData.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace pdfium_bridge {

namespace {

// Below this size a stream costs little to deflate whatever it holds.
constexpr size_t SmallestJudged = 512;
// Bits per byte of the byte distribution from which deflating's codes cannot win more than about 6%.
constexpr double EvenSpread = 7.5;
// Fewer distinct byte values than this cannot reach EvenSpread bits (log2 of 181 is just below 7.5): most
// streams, text above all, are turned away by this count alone.
constexpr size_t FewestValues = 182;
// At most this many bytes are looked at, from the start, middle and end of a larger stream, so that a look
// stays short whatever the stream's size.
constexpr size_t LookedAt = 64 * 1024;
constexpr size_t Windows = 4;
// A 4-byte sequence seen before is a match deflate could use; with fewer than one position in ten starting
// one, the matches cannot make up for the codes.
constexpr size_t RepeatsPerTen = 1;
// Remembered sequences: as many as the positions of a window of a large stream, fewer for a small stream
// (the table is cleared for each window). A stream looked at whole may have more positions; a repeat far back
// in it can then be missed, as deflate's own short chains miss it at level 1.
constexpr unsigned MostTableBits = 14;
using Table = std::array<uint32_t, size_t{1} << MostTableBits>;

// log2 of a positive count, to within 0.003: its binary exponent, and the next 8 bits of it looked up. The
// run-time library's log2 costs tens of nanoseconds (far more in a 32-bit process under emulation), and a look
// needs one for each of 256 counts.
double Log2(size_t count) {
    static const std::array<double, 256> fractions = [] {
        std::array<double, 256> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = std::log2(1.0 + (static_cast<double>(i) + 0.5) / 256.0);
        }
        return table;
    }();
    const unsigned exponent = static_cast<unsigned>(std::bit_width(count)) - 1;
    const size_t next8 = exponent >= 8 ? (count >> (exponent - 8)) & 0xFF : (count << (8 - exponent)) & 0xFF;
    return exponent + fractions[next8];
}

// The entropy of the byte distribution: log2(total) - sum(count * log2(count)) / total.
double BitsPerByte(const std::array<size_t, 256>& counts, size_t total) {
    double sum = 0;
    for (const size_t count : counts) {
        if (count != 0) {
            sum += static_cast<double>(count) * Log2(count);
        }
    }
    return Log2(total) - sum / static_cast<double>(total);
}

uint32_t Read32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The positions of one window that start a 4-byte sequence already seen in it.
size_t Repeats(const uint8_t* data, size_t size, Table& table, unsigned tableBits) {
    // Zero is also what an empty slot holds: a run of zero bytes counts as repeating, as it would for deflate.
    std::fill_n(table.begin(), size_t{1} << tableBits, 0u);
    size_t repeats = 0;
    for (size_t i = 0; i + 4 <= size; ++i) {
        const uint32_t sequence = Read32(data + i);
        uint32_t& slot = table[(sequence * 2654435761u) >> (32 - tableBits)];
        repeats += slot == sequence ? 1 : 0;
        slot = sequence;
    }
    return repeats;
}

}  // namespace

bool LooksIncompressible(const uint8_t* data, size_t size) {
    if (size < SmallestJudged) {
        return false;
    }
    const size_t windows = size <= LookedAt ? 1 : Windows;
    const size_t window = size <= LookedAt ? size : LookedAt / Windows;
    const auto start = [&](size_t w) { return windows == 1 ? 0 : (size - window) / (windows - 1) * w; };

    // Four tables of counts, summed at the end: consecutive equal bytes then do not wait on each other.
    std::array<std::array<uint32_t, 256>, 4> partial{};
    for (size_t w = 0; w < windows; ++w) {
        const uint8_t* const bytes = data + start(w);
        size_t i = 0;
        for (; i + 4 <= window; i += 4) {
            ++partial[0][bytes[i]];
            ++partial[1][bytes[i + 1]];
            ++partial[2][bytes[i + 2]];
            ++partial[3][bytes[i + 3]];
        }
        for (; i < window; ++i) {
            ++partial[0][bytes[i]];
        }
    }
    std::array<size_t, 256> counts{};
    for (size_t v = 0; v < 256; ++v) {
        counts[v] = size_t{partial[0][v]} + partial[1][v] + partial[2][v] + partial[3][v];
    }
    size_t values = 0;
    for (const size_t count : counts) {
        values += count != 0 ? 1 : 0;
    }
    if (values < FewestValues || BitsPerByte(counts, window * windows) < EvenSpread) {
        return false;
    }

    const unsigned tableBits = std::min<unsigned>(MostTableBits, static_cast<unsigned>(std::bit_width(window)));
    Table table;
    size_t repeats = 0;
    for (size_t w = 0; w < windows; ++w) {
        repeats += Repeats(data + start(w), window, table, tableBits);
    }
    return repeats * 10 < (window - 3) * windows * RepeatsPerTen;
}

}  // namespace pdfium_bridge
