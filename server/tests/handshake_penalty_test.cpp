#include "server/handshake_penalty.h"

#include <gtest/gtest.h>

namespace {

using server::CHandshakePenalty;

constexpr std::uint32_t kOneAddress = 0x0100007F;      // 127.0.0.1 in network order
constexpr std::uint32_t kAnotherAddress = 0x0200007F;  // 127.0.0.2

TEST(HandshakePenalty, DoublesFromTwoSecondsToFiveMinutesAndAFinishedHandshakeClearsIt) {
    CHandshakePenalty penalty;
    const std::int64_t expected[] = {2000,  4000,   8000,   16000,  32000,
                                     64000, 128000, 256000, 300000, 300000};
    std::int64_t now = 1000;
    for (const std::int64_t ms : expected) {
        EXPECT_EQ(penalty.RecordFailure(kOneAddress, now), ms);
        EXPECT_EQ(penalty.RefusedMs(kOneAddress, now), ms);
        EXPECT_EQ(penalty.RefusedMs(kOneAddress, now + ms - 1), 1);
        EXPECT_EQ(penalty.RefusedMs(kAnotherAddress, now), 0);  // per address
        // The next failure comes as the penalty ends.
        now += ms;
        EXPECT_EQ(penalty.RefusedMs(kOneAddress, now), 0);
    }
    penalty.Clear(kOneAddress);
    EXPECT_EQ(penalty.RecordFailure(kOneAddress, now), 2000);
}

TEST(HandshakePenalty, AQuietAddressStartsAfreshAndAFailureDuringAPenaltyOnlyLengthensIt) {
    CHandshakePenalty penalty;
    for (int i = 0; i < 5; ++i) penalty.RecordFailure(kOneAddress, 0);  // 2, 4, 8, 16, 32 s
    EXPECT_EQ(penalty.RefusedMs(kOneAddress, 0), 32000);
    // Ten minutes after the penalty ran out the count is forgotten.
    const std::int64_t quiet = 32000 + CHandshakePenalty::kForgetMs;
    EXPECT_EQ(penalty.RecordFailure(kOneAddress, quiet - 1), 64000);
    EXPECT_EQ(penalty.RecordFailure(kOneAddress, quiet - 1 + 64000 + CHandshakePenalty::kForgetMs),
              2000);
}

TEST(HandshakePenalty, ManyAddressesKeepTheTableBoundedAndARunningPenaltyStanding) {
    CHandshakePenalty penalty;
    for (int i = 0; i < 8; ++i) penalty.RecordFailure(kOneAddress, 0);  // refused until 256 s
    // One failure each from many addresses while kOneAddress's penalty runs: theirs run out as the
    // next come, make room, and kOneAddress's stays.
    const std::uint32_t others = 4 * CHandshakePenalty::kMaxAddresses;
    const std::uint32_t last = 0x0A000000u + others - 1;
    const std::int64_t end = (others - 1) * 200;
    for (std::uint32_t n = 0; n < others; ++n) penalty.RecordFailure(0x0A000000u + n, n * 200);
    EXPECT_EQ(penalty.RefusedMs(kOneAddress, end), 256000 - end);
    EXPECT_EQ(penalty.RefusedMs(last, end), 2000);
    EXPECT_EQ(penalty.RecordFailure(last, end), 4000);  // its count is kept
}

}  // namespace
