#include "platform/net/connection_list.h"

#include <gtest/gtest.h>

#include <atomic>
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
