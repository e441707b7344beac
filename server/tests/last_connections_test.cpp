/*
 * Exercises the per-address session timer. Reset sets the reconnect wait and the session limit,
 * both in minutes. Admit finds or claims a table slot for an address and reports any wait; Tick
 * advances every slot by kTickSeconds; Release ends a session so its used seconds drain back. Each
 * message the list produces reaches the fixture through the callback given at construction, and
 * the tests match those lines word for word.
 */
#include "server/last_connections.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using server::CLastConnectionsList;

// inet_pton fills s_addr in network order, matching Loopback; a malformed string fails the
// expectation and the zero-initialised address is returned.
std::uint32_t DottedIp(const char* dotted) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return a.s_addr;
}

// 127.0.0.1 + n, in network order.
std::uint32_t Loopback(int n) { return htonl(0x7F000001u + static_cast<std::uint32_t>(n)); }

class LastConnections : public ::testing::Test {
protected:
    // log_ is declared before list_, so it is already constructed when the callback can first push
    // a line into it.
    LastConnections() : list_([this](const std::string& line) { log_.push_back(line); }) {}

    // Integer division drops any remainder, so callers pass multiples of kTickSeconds; for
    // example, Ticks(590) followed by one Tick brings the session to 600 seconds.
    void Ticks(int seconds) {
        for (int i = 0; i < seconds / CLastConnectionsList::kTickSeconds; ++i) list_.Tick();
    }
    bool Logged(const std::string& line) const {
        for (const auto& l : log_) {
            if (l == line) return true;
        }
        return false;
    }

    std::vector<std::string> log_;
    CLastConnectionsList list_;
};

TEST_F(LastConnections, TimesASessionLocksOutAndFreesTheAddress) {
    list_.Reset(5, 10);  // 5 minutes to wait after 10 minutes of session
    int wait = -1;
    const int slot = list_.Admit(DottedIp("10.0.0.1"), &wait);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(wait, 0);
    EXPECT_TRUE(Logged("Client 10.0.0.1 can use all of the server timeout"));
    EXPECT_TRUE(Logged("Connection will be dropped within 10 minutes"));

    Ticks(590);
    EXPECT_EQ(list_.GetUsedSeconds(slot), 590);
    EXPECT_EQ(list_.IsExpired(slot), 0);
    list_.Tick();  // the 600th second
    EXPECT_EQ(list_.IsExpired(slot), 1);
    // On expiry the used seconds are set to the reconnect wait, 5 minutes or 300 seconds, which
    // then drain as time passes.
    EXPECT_EQ(list_.GetUsedSeconds(slot), 300);
    EXPECT_TRUE(Logged("Session timeout expired."));
    EXPECT_TRUE(Logged("Connections from 10.0.0.1 will be disabled for 5 minutes."));
    list_.Release(slot);

    Ticks(100);
    EXPECT_EQ(list_.Admit(DottedIp("10.0.0.1"), &wait), CLastConnectionsList::kLockedOut);
    // The 300 seconds of wait less the 100 already elapsed leaves 200, which is logged as 3 min
    // and 20 s.
    EXPECT_EQ(wait, 200);
    EXPECT_TRUE(Logged("Client 10.0.0.1 has used all of its server time"));
    EXPECT_TRUE(Logged("Connection will be accepted within 3 min and 20 s"));

    Ticks(200);
    EXPECT_TRUE(Logged("Connections from 10.0.0.1 enabled"));
    log_.clear();
    EXPECT_GE(list_.Admit(DottedIp("10.0.0.1"), &wait), 0);
    EXPECT_TRUE(Logged("Client 10.0.0.1 can use all of the server timeout"));
}

TEST_F(LastConnections, AReturningAddressContinuesFromWhatIsLeft) {
    list_.Reset(5, 10);
    const int slot = list_.Admit(DottedIp("10.0.0.2"), nullptr);
    Ticks(180);
    list_.Release(slot);
    Ticks(60);  // paid back at the rate it was used
    EXPECT_EQ(list_.Admit(DottedIp("10.0.0.2"), nullptr), slot);
    // The 180 seconds used less the 60 drained after Release leaves 120, so 480 seconds (8
    // minutes) remain before expiry at 600.
    EXPECT_EQ(list_.GetUsedSeconds(slot), 120);  // the session may run 600 - 120 seconds more
    EXPECT_TRUE(Logged("Client 10.0.0.2 has recently used 2 min and 0 s of this server time"));
    EXPECT_TRUE(Logged("Connection will be dropped within 8 minutes"));
    Ticks(470);
    EXPECT_EQ(list_.IsExpired(slot), 0);
    list_.Tick();
    EXPECT_EQ(list_.IsExpired(slot), 1);
}

TEST_F(LastConnections, ShortSessionsFreeTheirEntries) {
    // Rounds of 64 visits shorter than one tick, each from a new address.
    list_.Reset(5, 10);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < CLastConnectionsList::kCapacity; ++i) {
            // Each round uses fresh addresses, so the Tick ending the previous round must have
            // freed every released entry, or this Admit would find the table full.
            const int slot = list_.Admit(Loopback(round * CLastConnectionsList::kCapacity + i), nullptr);
            ASSERT_GE(slot, 0) << round << ' ' << i;
            list_.Release(slot);
        }
        list_.Tick();
    }
    EXPECT_TRUE(Logged("Connections from 127.0.0.1 enabled"));
}

TEST_F(LastConnections, The65thAddressIsRefusedWhileAllRun) {
    list_.Reset(5, 10);
    for (int i = 0; i < CLastConnectionsList::kCapacity; ++i) {
        ASSERT_EQ(list_.Admit(Loopback(i), nullptr), i);
    }
    int wait = -1;
    EXPECT_EQ(list_.Admit(Loopback(64), &wait), CLastConnectionsList::kTableFull);
    EXPECT_EQ(wait, 0);
    EXPECT_TRUE(Logged("Last connections table is full"));
    EXPECT_TRUE(Logged("Connection from 127.0.0.65 will be refused"));
    // A known address still finds its own entry.
    EXPECT_EQ(list_.Admit(Loopback(63), nullptr), 63);
    // Once one session ends and is paid back, its entry goes to the newcomer.
    list_.Release(7);
    list_.Tick();
    // The freed entry is handed out by its index, so the newcomer takes slot 7.
    EXPECT_EQ(list_.Admit(Loopback(64), nullptr), 7);
}

TEST_F(LastConnections, LimitZeroTimesNothingAndClaimsNoEntry) {
    list_.Reset(5, 0);
    for (int i = 0; i <= CLastConnectionsList::kCapacity; ++i) {
        int wait = -1;
        // With a zero session limit, Admit returns kUntimed for every address, including the one
        // past kCapacity, and logs nothing.
        ASSERT_EQ(list_.Admit(Loopback(i), &wait), CLastConnectionsList::kUntimed) << i;
        EXPECT_EQ(wait, 0);
    }
    EXPECT_TRUE(log_.empty());
    list_.Reset(5, 10);  // a timed restart finds the table empty
    EXPECT_EQ(list_.Admit(Loopback(0), nullptr), 0);
}

TEST_F(LastConnections, ResetFreesEveryEntry) {
    list_.Reset(1, 1);
    const int slot = list_.Admit(DottedIp("10.0.0.3"), nullptr);
    Ticks(60);
    ASSERT_EQ(list_.IsExpired(slot), 1);
    list_.Reset(1, 1);
    // Reset clears both the expired flag and the used seconds, even for an entry that is still
    // marked expired.
    EXPECT_EQ(list_.IsExpired(slot), 0);
    EXPECT_EQ(list_.GetUsedSeconds(slot), 0);
    EXPECT_EQ(list_.Admit(DottedIp("10.0.0.3"), nullptr), 0);
}

TEST_F(LastConnections, IndicesOutsideTheTableAreNoEntry) {
    list_.Reset(5, 10);
    // Negative indices, kCapacity and anything larger all count as no entry, and Release on them
    // changes nothing.
    for (int index : {-3, -2, -1, CLastConnectionsList::kCapacity, 1000}) {
        list_.Release(index);
        EXPECT_EQ(list_.IsExpired(index), 0);
        EXPECT_EQ(list_.GetUsedSeconds(index), 0);
    }
}

TEST_F(LastConnections, AZeroReconnectTimeFreesTheAddressAtTheNextTick) {
    list_.Reset(0, 1);
    const int slot = list_.Admit(DottedIp("10.0.0.4"), nullptr);
    Ticks(60);
    EXPECT_EQ(list_.IsExpired(slot), 1);
    // A zero reconnect wait leaves nothing to drain, so the first Tick after expiry enables the
    // address again without any Release.
    list_.Tick();
    EXPECT_EQ(list_.IsExpired(slot), 0);
    EXPECT_TRUE(Logged("Connections from 10.0.0.4 enabled"));
}

}  // namespace
