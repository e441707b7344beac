#include "server/password_guard.h"

#include <gtest/gtest.h>

namespace {

using server::CPasswordGuard;

constexpr std::uint32_t kA = 0x0100007F;  // 127.0.0.1 in network order
constexpr std::uint32_t kB = 0x0200007F;  // 127.0.0.2

TEST(PasswordGuard, FiveFailuresWithinTenMinutesBlockForTenMinutes) {
    CPasswordGuard guard;
    const std::int64_t t0 = 1000;
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(guard.RecordFailure(kA, t0 + 100 * i));
    EXPECT_EQ(guard.BlockedSeconds(kA, t0 + 400), 0);
    EXPECT_TRUE(guard.RecordFailure(kA, t0 + 599));  // the fifth within the window
    EXPECT_EQ(guard.BlockedSeconds(kA, t0 + 599), 600);
    EXPECT_EQ(guard.BlockedSeconds(kA, t0 + 1198), 1);
    EXPECT_EQ(guard.BlockedSeconds(kA, t0 + 1199), 0);
    EXPECT_EQ(guard.BlockedSeconds(kB, t0 + 599), 0);  // per address
    // A failure during the block is not announced again.
    EXPECT_FALSE(guard.RecordFailure(kA, t0 + 700));
    // After the block the count starts afresh.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(guard.RecordFailure(kA, t0 + 1200 + i));
    EXPECT_TRUE(guard.RecordFailure(kA, t0 + 1204));
}

TEST(PasswordGuard, OnlyTheFirstConnectOfEachBlockIsNoted) {
    CPasswordGuard guard;
    EXPECT_FALSE(guard.NoteBlockedConnect(kA, 0));  // not blocked
    for (int i = 0; i < 5; ++i) guard.RecordFailure(kA, 10);
    EXPECT_TRUE(guard.NoteBlockedConnect(kA, 20));
    EXPECT_FALSE(guard.NoteBlockedConnect(kA, 21));
    EXPECT_FALSE(guard.NoteBlockedConnect(kA, 609));
    EXPECT_FALSE(guard.NoteBlockedConnect(kB, 20));
    EXPECT_FALSE(guard.NoteBlockedConnect(kA, 610));  // the block has ended
    // The next block is noted afresh.
    for (int i = 0; i < 5; ++i) guard.RecordFailure(kA, 700);
    EXPECT_TRUE(guard.NoteBlockedConnect(kA, 701));
}

TEST(PasswordGuard, FailuresSpreadOverMoreThanTheWindowDoNotBlock) {
    CPasswordGuard guard;
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(guard.RecordFailure(kA, 150 * i)) << i;  // five span 600 s
        EXPECT_EQ(guard.BlockedSeconds(kA, 150 * i), 0);
    }
}

TEST(PasswordGuard, ManyAddressesKeepTheTableBoundedAndABlockStanding) {
    CPasswordGuard guard;
    for (int i = 0; i < 5; ++i) guard.RecordFailure(kA, 10);
    ASSERT_GT(guard.BlockedSeconds(kA, 10), 0);
    // One failure each from many other addresses cannot push the block out.
    const std::uint32_t others = 4 * CPasswordGuard::kMaxAddresses;
    for (std::uint32_t n = 0; n < others; ++n) guard.RecordFailure(0x0A000000u + n, 11 + n / 4);
    EXPECT_GT(guard.BlockedSeconds(kA, 11 + others / 4), 0);
    // The newest of the others are still counted: four more failures block one of them.
    const std::uint32_t last = 0x0A000000u + others - 1;
    bool blocked = false;
    for (int i = 0; i < 4; ++i) blocked = guard.RecordFailure(last, 300);
    EXPECT_TRUE(blocked);
}

}  // namespace
