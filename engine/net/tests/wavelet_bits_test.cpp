/*
 * Tests a bit writer and reader pair on a caller's byte buffer. Symbols are written as a flag,
 * plus a signed code of a given width when nonzero. Flush returns the bytes used, and a reader
 * over those bytes gets each flag and code back with the same width. Fixed cases pin the
 * least-significant-first bit layout, and a last test checks reads past the byte count fail.
 */
#include "engine/net/wavelet_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Symbol {
    int width;
    int code;  // 0: a single 0 bit
};

// Codes of every width 1..8 over their whole range, a third of them 0.
std::vector<Symbol> RandomSymbols(int count, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Symbol> symbols(count);
    for (auto& s : symbols) {
        s.width = 1 + static_cast<int>(rng() % 8);
        // A width w gives codes from -2^(w-1) to 2^(w-1)-1, e.g. -8..7 for width 4.
        const int half = 1 << (s.width - 1);
        s.code = rng() % 3 == 0 ? 0 : static_cast<int>(rng() % (2 * half)) - half;
    }
    return symbols;
}

TEST(WaveletBits, ReaderGetsBackWhatTheWriterPut) {
    for (const uint64_t seed : {1u, 2u, 3u, 4u}) {
        for (const int count : {1, 7, 8, 9, 100, 1001}) {
            const std::vector<Symbol> symbols = RandomSymbols(count, seed * 7919 + count);
            // Room for 9 bits per symbol, the widest. The 0xEE fill shows any bit Flush leaves
            // unwritten.
            std::vector<uint8_t> stream(count * 9 / 8 + 1, 0xEE);
            WaveletBitWriter writer(stream.data(), static_cast<int>(stream.size()));
            int bits = 0;
            for (const Symbol& s : symbols) {
                writer.PutFlag(s.code != 0);
                if (s.code != 0) writer.PutCode(s.code, s.width);
                // A zero code costs only its flag, 1 bit. Any other code costs 1 + width bits.
                bits += s.code != 0 ? 1 + s.width : 1;
            }
            const int bytes = writer.Flush();
            // Bits round up to whole bytes, e.g. 13 bits give 2 bytes.
            ASSERT_EQ(bytes, (bits + 7) / 8);
            // The last byte's unused high bits are 0.
            if (bits % 8 != 0) {
                // The 0xEE fill would show here if the writer left the high bits alone.
                EXPECT_EQ(stream[bytes - 1] >> (bits % 8), 0) << seed;
            }

            WaveletBitReader reader(stream.data(), bytes);
            for (size_t i = 0; i < symbols.size(); ++i) {
                unsigned flag = 0;
                ASSERT_TRUE(reader.GetBit(flag));
                ASSERT_EQ(flag, symbols[i].code != 0 ? 1u : 0u) << i;
                if (flag != 0) {
                    int code = 0;
                    ASSERT_TRUE(reader.GetCode(symbols[i].width, code));
                    ASSERT_EQ(code, symbols[i].code) << i;
                }
            }
        }
    }
}

// Least significant bit first: flag, then the code from its bit 0 up.
struct PatternCase {
    int code;
    int width;
    uint8_t byte;  // the flag 1 and the code in one byte
};
// Trace of {-8, 4}: the flag sets bit 0, and code 1000 puts its one at bit 4, giving 0x11.
const PatternCase kPatternCases[] = {
    {-1, 4, 0x1F},  // code bits 1111
    {7, 4, 0x0F},   // 0111
    {-8, 4, 0x11},  // 1000
    {1, 4, 0x03},  {-32, 6, 0x41}, {31, 6, 0x3F},
};

TEST(WaveletBits, CodesAreTwosComplementLeastSignificantFirst) {
    for (const auto& c : kPatternCases) {
        uint8_t byte = 0;
        WaveletBitWriter writer(&byte, 1);
        writer.PutFlag(1);
        writer.PutCode(c.code, c.width);
        EXPECT_EQ(writer.Flush(), 1);
        EXPECT_EQ(byte, c.byte) << c.code;
        WaveletBitReader reader(&byte, 1);
        unsigned flag = 0;
        int code = 0;
        ASSERT_TRUE(reader.GetBit(flag));
        ASSERT_TRUE(reader.GetCode(c.width, code));
        EXPECT_EQ(code, c.code);
    }
}

TEST(WaveletBits, ReaderStopsAtTheEndOfItsBytes) {
    const uint8_t bytes[2] = {0xFF, 0xFF};
    WaveletBitReader reader(bytes, 2);
    int code = 0;
    unsigned flag = 0;
    EXPECT_TRUE(reader.GetCode(6, code));
    EXPECT_TRUE(reader.GetCode(6, code));
    // 12 of 16 bits are read, so 6 more fail. The failed read still leaves the 4 bits for the next
    // read.
    EXPECT_FALSE(reader.GetCode(6, code));  // 4 bits left
    EXPECT_TRUE(reader.GetCode(4, code));
    EXPECT_FALSE(reader.GetBit(flag));
    // With zero bytes, the very first bit already fails.
    WaveletBitReader empty(bytes, 0);
    EXPECT_FALSE(empty.GetBit(flag));
}

}  // namespace
