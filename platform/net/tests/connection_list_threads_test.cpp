#include "platform/net/connection_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using platform::CQmConnectionDescriptor;
using platform::CQmConnectionList;

TEST(CQmConnectionList, HandsOutTheLastRecordFirstAndNoneBeyondCapacity) {
    CQmConnectionList pool(2);
    const platform::Ipv4Endpoint peer{platform::ParseDottedQuad("127.0.0.9").value(), 4242};
    CQmConnectionDescriptor* first = pool.Take(7, peer, nullptr);
    ASSERT_EQ(first, &pool.At(1));
    EXPECT_EQ(first->GetAddressText(), "127.0.0.9");
    EXPECT_EQ(first->GetPort(), 4242);
    EXPECT_FALSE(first->CloseRequested());
    CQmConnectionDescriptor* second = pool.Take(8, peer, nullptr);
    EXPECT_EQ(second, &pool.At(0));
    EXPECT_EQ(pool.Take(9, peer, nullptr), nullptr);
    EXPECT_EQ(pool.InUse(), 2);

    first->RequestClose();
    pool.Release(first);
    EXPECT_EQ(pool.InUse(), 1);
    EXPECT_EQ(first->GetAddressText(), "0.0.0.0");
    EXPECT_EQ(first->GetPort(), 0);
    EXPECT_FALSE(first->CloseRequested());
    EXPECT_EQ(pool.Take(10, peer, nullptr), first);
}

// With one pending connection per address, an address gets a second record only once its
// first is settled (its hand-shake done) or dropped; other addresses meanwhile find room.
TEST(CQmConnectionList, OnePendingConnectionPerAddress) {
    using Refusal = CQmConnectionList::Refusal;
    const auto at = [](const char* dotted) {
        return platform::Ipv4Endpoint{platform::ParseDottedQuad(dotted).value(), 4242};
    };
    const platform::Ipv4Endpoint x = at("127.0.0.2"), y = at("127.0.0.3"), z = at("127.0.0.4");
    CQmConnectionList pool(2, 2);
    Refusal why = Refusal::kNone;
    CQmConnectionDescriptor* a = pool.Take(1, x, nullptr);
    CQmConnectionDescriptor* b = pool.Take(2, x, nullptr);
    ASSERT_TRUE(a && b) << "off: the same address twice";
    pool.Release(a);
    pool.Release(b);

    pool.SetOnePendingPerAddress(true);
    CQmConnectionDescriptor* first = pool.Take(3, x, nullptr, &why);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(why, Refusal::kNone);
    EXPECT_EQ(pool.Take(4, x, nullptr, &why), nullptr);
    EXPECT_EQ(why, Refusal::kAddressPending);
    CQmConnectionDescriptor* other = pool.Take(5, y, nullptr, &why);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(pool.Take(6, z, nullptr, &why), nullptr);
    EXPECT_EQ(why, Refusal::kFull);

    // Settled, the first no longer stands in its address's way; the pool's room still counts.
    pool.Settle(first);
    EXPECT_EQ(pool.Take(7, x, nullptr, &why), nullptr);
    EXPECT_EQ(why, Refusal::kFull);
    pool.Release(other);
    CQmConnectionDescriptor* second = pool.Take(8, x, nullptr, &why);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool.Take(9, x, nullptr, &why), nullptr);
    EXPECT_EQ(why, Refusal::kAddressPending);

    // Dropped (its close callback still to run), a pending one stands in nobody's way.
    pool.Drop(second);
    CQmConnectionDescriptor* third = pool.Take(10, x, nullptr, &why);
    ASSERT_NE(third, nullptr);
    pool.Release(first);
    pool.Release(second);
    pool.Release(third);
    EXPECT_EQ(pool.InUse(), 0);
    ASSERT_NE(pool.Take(11, x, nullptr), nullptr);
    EXPECT_EQ(pool.Take(12, x, nullptr, &why), nullptr);
    EXPECT_EQ(why, Refusal::kAddressPending);
}

// With a peer test, a pending connection whose peer has hung up (here: socket 99) is told
// apart and named; the taker may wait for its receive thread to drop it, and take then.
TEST(CQmConnectionList, APendingConnectionWhosePeerHungUpIsNamedAndWaitedFor) {
    using Refusal = CQmConnectionList::Refusal;
    constexpr int kHungUp = 99;
    const platform::Ipv4Endpoint x{platform::ParseDottedQuad("127.0.0.2").value(), 4242};
    CQmConnectionList pool(2, 2);
    pool.SetOnePendingPerAddress(true);
    pool.SetPeerTest([](const CQmConnectionDescriptor& d) { return d.Socket() != kHungUp; });
    Refusal why = Refusal::kNone;
    CQmConnectionDescriptor* pending = nullptr;
    CQmConnectionDescriptor* connected = pool.Take(1, x, nullptr);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(pool.Take(2, x, nullptr, &why, &pending), nullptr);
    EXPECT_EQ(why, Refusal::kAddressPending);
    EXPECT_EQ(pending, connected);
    pool.Release(connected);

    CQmConnectionDescriptor* hungUp = pool.Take(kHungUp, x, nullptr);
    ASSERT_NE(hungUp, nullptr);
    EXPECT_EQ(pool.Take(3, x, nullptr, &why, &pending), nullptr);
    EXPECT_EQ(why, Refusal::kPendingPeerGone);
    EXPECT_EQ(pending, hungUp);
    EXPECT_FALSE(pool.WaitDropped(hungUp, std::chrono::milliseconds(1)));
    std::thread receiveThread([&] { pool.Drop(hungUp); });
    EXPECT_TRUE(pool.WaitDropped(hungUp, std::chrono::seconds(10)));
    receiveThread.join();
    EXPECT_NE(pool.Take(4, x, nullptr, &why), nullptr);
    EXPECT_EQ(why, Refusal::kNone);
}

// A record stays its dropped connection's until its close callback has returned: while such
// records are all that is free, a pool with room says so, and the taker may wait for one.
TEST(CQmConnectionList, RecordsHeldByClosingConnectionsAreWaitedForWhileThePoolHasRoom) {
    using Refusal = CQmConnectionList::Refusal;
    const platform::Ipv4Endpoint x{platform::ParseDottedQuad("127.0.0.2").value(), 4242};
    CQmConnectionList pool(2, 0);
    Refusal why = Refusal::kNone;
    CQmConnectionDescriptor* live = pool.Take(1, x, nullptr);
    CQmConnectionDescriptor* closing = pool.Take(2, x, nullptr);
    ASSERT_TRUE(live && closing);
    EXPECT_EQ(pool.Take(3, x, nullptr, &why), nullptr);
    EXPECT_EQ(why, Refusal::kFull);
    EXPECT_FALSE(pool.WaitFreeRecord(std::chrono::minutes(1)));  // no room: no wait

    pool.Drop(closing);
    EXPECT_EQ(pool.Take(4, x, nullptr, &why), nullptr);
    EXPECT_EQ(why, Refusal::kRecordsClosing);
    EXPECT_FALSE(pool.WaitFreeRecord(std::chrono::milliseconds(1)));
    std::thread receiveThread([&] { pool.Release(closing); });
    EXPECT_TRUE(pool.WaitFreeRecord(std::chrono::seconds(10)));
    receiveThread.join();
    EXPECT_EQ(pool.Take(5, x, nullptr, &why), closing);
    EXPECT_EQ(why, Refusal::kNone);
}

// The accept thread takes while receive threads release: the count and the free list stay
// whole.
TEST(CQmConnectionList, TakeAndReleaseFromManyThreadsKeepTheCountExact) {
    CQmConnectionList pool(2);
    std::atomic<int> holders{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (CQmConnectionDescriptor* d = pool.Take(i, {}, nullptr)) {
                    EXPECT_LE(++holders, 2);
                    --holders;
                    pool.Release(d);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(pool.InUse(), 0);
    EXPECT_NE(pool.Take(0, {}, nullptr), nullptr);
    EXPECT_NE(pool.Take(0, {}, nullptr), nullptr);
    EXPECT_EQ(pool.Take(0, {}, nullptr), nullptr);
}

}  // namespace
