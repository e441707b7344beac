/*
 * Tests CKeygen48, which turns a 48-bit seed into a byte stream, and ReverseBits. A zero seed
 * gives only zeros, and the stream of a XOR b equals the XOR of both streams. The seed is read
 * from record bytes 0 to 5, lowest byte first.
 */
#include "engine/receiver/usblib/keygen48.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvaneusb {
namespace {

// Collects the first `bytes` outputs of a generator seeded with `seed`.
std::vector<std::uint8_t> Stream(std::uint64_t seed, int bytes) {
    CKeygen48 keys(seed);
    std::vector<std::uint8_t> out;
    for (int i = 0; i < bytes; ++i) out.push_back(keys.NextByte());
    return out;
}

TEST(CKeygen48, SeedZeroGivesZeros) {
    for (auto b : Stream(0, 64)) EXPECT_EQ(b, 0);
}

TEST(CKeygen48, SeedOneGivesOneThenZero) {
    const auto s = Stream(1, 2);
    EXPECT_EQ(s[0], 0x01);
    EXPECT_EQ(s[1], 0x00);
}

TEST(CKeygen48, SeedOneReachesTheFeedbackAfter48Steps) {
    CKeygen48 keys(1);
    for (int i = 0; i < 48; ++i) keys.Step();
    // One set bit, stepped 48 times, leaves exactly the kFeedback pattern.
    EXPECT_EQ(keys.State(), CKeygen48::kFeedback);
}

TEST(CKeygen48, StreamIsLinearInTheSeed) {
    const std::uint64_t seeds[][2] = {{0x1234567890ABull, 0xFEDCBA987654ull}, {1, 0x800000000000ull},
                                      {0xFFFFFFFFFFFFull, 0x5A5A5A5A5A5Aull}};
    // The XOR check runs over 200 bytes for each seed pair, including the single top bit
    // 0x800000000000.
    for (const auto& [a, b] : seeds) {
        const auto sa = Stream(a, 200);
        const auto sb = Stream(b, 200);
        const auto sx = Stream(a ^ b, 200);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(sx[i], sa[i] ^ sb[i]) << i;
    }
}

TEST(CKeygen48, SeedTakesKeyRecordBytesZeroToFiveOnly) {
    const std::uint8_t record[8] = {0x1f, 0x75, 0xd7, 0xf3, 0x4b, 0x0f, 0x69, 0x24};
    // 0x1f is the lowest byte and 0x0f the highest; bytes 6 and 7 (0x69, 0x24) do not change the
    // seed.
    EXPECT_EQ(CKeygen48::SeedOf(record), 0x0F4BF3D7751Full);
}

TEST(BitReversal, ReversesEveryByte) {
    // For example 0x12 (00010010) reverses to 0x48 (01001000), while 0xA5 and 0xFF map to
    // themselves.
    const std::pair<int, int> cases[] = {{0x00, 0x00}, {0x01, 0x80}, {0x80, 0x01}, {0x0F, 0xF0},
                                         {0x12, 0x48}, {0xA5, 0xA5}, {0xFF, 0xFF}};
    for (auto [in, out] : cases) EXPECT_EQ(ReverseBits(static_cast<std::uint8_t>(in)), out) << in;
    // Reversing twice restores each of the 256 values.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(ReverseBits(ReverseBits(static_cast<std::uint8_t>(i))), i);
}

}  // namespace
}  // namespace tolvaneusb
