/*
 * Checks the session's TCP life on a Rig: refusing a second client, dropping idle and silent
 * connections, expiry and its lock-out, the last-connections table, blacklist rules, password
 * guessing and a server restart. The clock is manual, so the session's timers and refusal closes
 * happen only when a test advances the loop. Replies and log lines come from other threads, so
 * tests wait on a log count or the controller's applied count. Each finished connection logs one
 * "Connection to [" line, and a test waits for the n-th one before its next step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/tests/session_rig.h"

namespace {

using namespace session_rig;

// How long a refused connection stays open; tests advance the clock by it before they expect the
// close.
constexpr int kClose = CTolvaneOutOverIp::kRefusalCloseMs;

TEST(Session, RefusesASecondClientAtOnceAndClosesItTwoSecondsLaterWhileTheFirstKeepsItsSession) {
    Rig rig;
    TestClient first;
    rig.StartSession(first);
    TestClient second;
    // Answered with the clock standing still: nothing waits on the accept thread.
    EXPECT_EQ(rig.Connect(second), session::ReplyRefused);
    EXPECT_EQ(rig.owner.Count("refused (client already connected)"), 1);
    rig.loop.AdvanceMs(kClose);
    EXPECT_TRUE(second.WaitClosed());
    first.Send("1$34$=");
    EXPECT_TRUE(rig.dsp.WaitApplied(2));  // the session start's keep-alive and this one
    EXPECT_TRUE(rig.session->HandshakeDone());
    // No "Connection to" line means the first client's connection never ended.
    EXPECT_EQ(rig.owner.Count("Connection to [127.0.0.1:"), 0);
}

TEST(Session, DropsAConnectionThatSendsNoConfigurationWithinTenSeconds) {
    Rig rig;
    TestClient idle;
    ASSERT_EQ(rig.Connect(idle), session::ServerHelloKind);
    // One millisecond short of the limit, nothing is logged; the next millisecond drops the
    // connection.
    rig.loop.AdvanceMs(CTolvaneOutOverIp::kIdleDropMs - 1);
    EXPECT_EQ(rig.owner.Count("No client configuration within 10 s"), 0);
    rig.loop.AdvanceMs(1);
    EXPECT_EQ(rig.owner.Count("No client configuration within 10 s"), 1);
    EXPECT_TRUE(idle.WaitClosed());
    ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", 1));
    // Its address is refused at once for 2 s; another is served meanwhile, and the address
    // once they are over.
    EXPECT_EQ(rig.owner.Count("127.0.0.1 not finished: its connections are refused for 2 s"), 1);
    TestClient early;
    EXPECT_EQ(rig.Connect(early), session::ReplyRefused);
    // The refused early connection does not count as admitted.
    EXPECT_FALSE(rig.session->ConnectionAdmitted());
    TestClient other;
    rig.StartSession(other, "127.0.0.5");
    other.Close();
    ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.5:", 1));
    // Once the first penalty has passed, the refused connection closes and the same address can
    // start a session.
    rig.loop.AdvanceMs(server::CHandshakePenalty::kFirstPenaltyMs);
    EXPECT_TRUE(early.WaitClosed());
    TestClient next;
    rig.StartSession(next);
}

TEST(Session, KeepAlivesHoldTheSessionAndItsLossDropsItWithinThirtySeconds) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    // Keep-alive i is the controller's applied call number 2 + i, counting the one the session
    // start made.
    for (int i = 0; i < 12; ++i) {  // one minute
        client.Send("1$34$=");
        ASSERT_TRUE(rig.dsp.WaitApplied(2 + i));
        rig.loop.AdvanceMs(5000);
    }
    EXPECT_EQ(rig.owner.Count("No keep-alive from the client"), 0);
    int silentMs = 5000;  // since the last keep-alive
    // After the last 5 s step the client stays silent; the clock goes on in 1 s steps until the
    // drop, which must come 15 to 30 s after the last keep-alive.
    while (rig.owner.Count("No keep-alive from the client") == 0 && silentMs < 60000) {
        rig.loop.AdvanceMs(1000);
        silentMs += 1000;
    }
    EXPECT_GE(silentMs, 15000);
    EXPECT_LE(silentMs, 30000);
    EXPECT_TRUE(client.WaitClosed());
    ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", 1));
    rig.loop.Flush();
    // Timer 5 is the keep-alive check in FakeOwner's dispatch; killing it is the last call once
    // the session has ended.
    EXPECT_EQ(rig.owner.calls.Last(), CallText("KillTimer", 5));
    EXPECT_EQ(rig.dsp.log.Last(), "SetStreamDelayEnable(0)");
}

// Keep-alives every 5 s for as long as the client wants; the clock in 1 s steps as the
// window's timers see it.
void HoldFor(Rig& rig, TestClient& client, int seconds, int& keepAlives) {
    // keepAlives is a running count of applied calls that is kept across calls; a one-second call
    // always sends a keep-alive, since s starts at 0.
    for (int s = 0; s < seconds; ++s) {
        if (s % 5 == 0) {
            client.Send("1$34$=");
            ASSERT_TRUE(rig.dsp.WaitApplied(++keepAlives));
        }
        rig.loop.AdvanceMs(1000);
    }
}

TEST(Session, ExpiryEndsAnUnauthenticatedSessionAndLocksTheAddressOutForTheReconnectTime) {
    Rig::Options options;
    options.limitMinutes = 1;
    options.reconnectMinutes = 2;
    Rig rig(options);
    TestClient client;
    auto config = TestClient::DefaultConfig();
    rig.Begin(client, config);
    // A one-minute limit gives 60 seconds left.
    EXPECT_EQ(client.ReadReply().secondsLeft, 60u);
    rig.loop.Flush();
    // The session start has already applied one keep-alive.
    int keepAlives = 1;
    HoldFor(rig, client, 59, keepAlives);
    EXPECT_EQ(rig.owner.Count("Disconnecting client"), 0);
    int seconds = 59;
    // From 59 s on, the clock moves one second at a time until the disconnect, which must come by
    // 61 s.
    while (rig.owner.Count("Disconnecting client") == 0 && seconds < 75) {
        HoldFor(rig, client, 1, keepAlives);
        ++seconds;
    }
    EXPECT_LE(seconds, 61);
    int size = 0;
    const session::SessionReply timeout = client.ReadReply(&size);
    EXPECT_EQ(timeout.header.kind, session::ReplyTimeout);
    // The timeout reply is the long form, which carries secondsToRetry: a reconnect time of 2
    // minutes gives 120.
    EXPECT_EQ(size, session::kLongReplyBytes);
    EXPECT_EQ(timeout.secondsLeft, 0u);
    EXPECT_EQ(timeout.secondsToRetry, 120u);
    rig.loop.AdvanceMs(kClose);
    EXPECT_TRUE(client.WaitClosed());
    ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", 1));

    // Back within the lock-out: refused with the seconds still to wait.
    TestClient early;
    rig.Begin(early, config);
    const session::SessionReply refused = early.ReadReply();
    EXPECT_EQ(refused.header.kind, session::ReplyTimeout);
    EXPECT_GT(refused.secondsToRetry, 0u);
    EXPECT_LE(refused.secondsToRetry, 120u);
    EXPECT_EQ(rig.owner.Count("Session refused"), 1);
    rig.loop.AdvanceMs(kClose);
    EXPECT_TRUE(early.WaitClosed());
    ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", 2));

    // After the wait the address has its whole time again.
    rig.Advance(120000, 10000);
    TestClient later;
    rig.Begin(later, config);
    EXPECT_EQ(later.ReadReply().secondsLeft, 60u);
}

// Each address of 127.0.0.0/8 takes one entry; the 65th finds the table full, unless
// sessions are untimed, when no entry is claimed.
TEST(Session, SixtyFiveAddressesFillTheTableOnlyWhenSessionsAreTimed) {
    // A limit of 10 gives 600 seconds left; a limit of 0 means untimed and reports 0.
    for (const int limit : {10, 0}) {
        SCOPED_TRACE(limit);
        Rig::Options options;
        options.limitMinutes = limit;
        Rig rig(options);
        for (int i = 1; i <= 65; ++i) {
            const std::string from = "127.0.1." + std::to_string(i);
            TestClient client;
            rig.Begin(client, TestClient::DefaultConfig(), from.c_str());
            const session::SessionReply reply = client.ReadReply();
            // In timed mode, the 65th address gets a timeout reply with no retry time, since 64
            // entries fill the table.
            if (i == 65 && limit != 0) {
                EXPECT_EQ(reply.header.kind, session::ReplyTimeout);
                EXPECT_EQ(reply.secondsToRetry, 0u);
                rig.loop.AdvanceMs(kClose);
            } else {
                ASSERT_EQ(reply.header.kind, session::ReplyUnauthenticated) << from;
                EXPECT_EQ(reply.secondsLeft, limit == 0 ? 0u : 600u);
            }
            client.Close();
            ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.1.", i));
        }
        EXPECT_EQ(rig.owner.Count("Last connections table is full"), limit != 0 ? 1 : 0);
    }
}

// A session shorter than one tick frees its entry at the next tick.
TEST(Session, ShortSessionsFreeTheirEntries) {
    Rig rig;
    // Seventy addresses are more than the 64 entries that filled the table above; waiting 10 s
    // after each close lets a tick free its entry, so the 70th is still enabled.
    for (int i = 1; i <= 70; ++i) {
        const std::string from = "127.0.2." + std::to_string(i);
        TestClient client;
        rig.Begin(client, TestClient::DefaultConfig(), from.c_str());
        ASSERT_EQ(client.ReadReply().header.kind, session::ReplyUnauthenticated) << from;
        client.Close();
        ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.2.", i));
        rig.loop.AdvanceMs(10000);
    }
    EXPECT_EQ(rig.owner.Count("Connections from 127.0.2.70 enabled"), 1);
}

// A rule refuses every address that begins with its text: "127.0.0.3" also refuses
// 127.0.0.30, as "10.1" refuses 10.12.0.1.
TEST(Session, RefusesBlacklistedAddressesByTextPrefix) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "session_blacklist";
    std::filesystem::create_directories(folder);
    const auto path = folder / "blacklist.txt";
    // A comment line, a blank line, a rule with trailing text and a bare prefix make 2 rules.
    std::ofstream(path) << "# local rules\n\n127.0.0.3 noisy neighbour\n10.1\n";
    Rig rig;
    EXPECT_EQ(rig.session->ReadBlacklist(path, false), 2);
    EXPECT_EQ(rig.owner.Count("2 rules imported."), 1);

    for (const char* from : {"127.0.0.3", "127.0.0.30"}) {
        SCOPED_TRACE(from);
        TestClient listed;
        EXPECT_EQ(rig.Connect(listed, from), session::ReplyRefused);
        EXPECT_TRUE(rig.owner.Highlighted(std::string("Connection from [") + from + ":"));
        rig.loop.AdvanceMs(kClose);
        EXPECT_TRUE(listed.WaitClosed());
    }
    // The rule is logged with its trailing text, once for each of the two refused addresses.
    EXPECT_EQ(rig.owner.Count("Blacklist rule: \"127.0.0.3 noisy neighbour\""), 2);

    TestClient other;
    EXPECT_EQ(rig.Connect(other, "127.0.0.4"), session::ServerHelloKind);
    std::filesystem::remove_all(folder);
}

TEST(Session, FiveWrongPasswordsRefuseTheAddressForTenMinutes) {
    Rig::Options options;
    options.password = "s3cret";
    options.allowUnauthenticated = 0;
    Rig rig(options);
    for (int i = 1; i <= 5; ++i) {
        TestClient guesser;
        auto config = TestClient::DefaultConfig();
        config.password = "guess" + std::to_string(i);
        rig.Begin(guesser, config);
        EXPECT_EQ(guesser.ReadReply().header.kind, session::ReplyPasswordRequired);
        rig.loop.AdvanceMs(kClose);
        EXPECT_TRUE(guesser.WaitClosed());
        ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", i));
        // Each refusal's penalty (2, 4, 8, 16 s) is waited out before the next guess.
        rig.loop.AdvanceMs((server::CHandshakePenalty::kFirstPenaltyMs << (i - 1)) - kClose);
    }
    // The fifth wrong password blocks the address, and the message is logged once.
    EXPECT_EQ(rig.owner.Count("Too many wrong passwords from 127.0.0.1"), 1);

    TestClient blocked;  // even with the right password
    EXPECT_EQ(rig.Connect(blocked), session::ReplyRefused);
    rig.loop.AdvanceMs(kClose);
    EXPECT_TRUE(blocked.WaitClosed());
    TestClient other;  // another address is not blocked
    rig.StartSession(other, "127.0.0.5");
    other.Close();
    ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.5:", 1));

    // 600 s, which is ten minutes, in 10 s steps lifts the block.
    rig.Advance(600000, 10000);
    TestClient back;
    rig.StartSession(back);
    EXPECT_EQ(rig.owner.Count("Too many wrong passwords"), 1);
    // No log line may contain a guessed password or the real one.
    for (const LogLine& line : rig.owner.log.Get()) {
        EXPECT_EQ(line.text.find("guess"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
    }
}

TEST(Session, ForgetsTheSessionStateWhenTheServerStops) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    // StopServer returns 1 and closes the client, and the session forgets its admitted connection.
    EXPECT_EQ(rig.session->StopServer(), 1);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_FALSE(rig.session->ConnectionAdmitted());
    EXPECT_EQ(rig.owner.Count("Server stopped"), 1);
    rig.loop.Flush();
    EXPECT_EQ(rig.owner.calls.Count("KillTimer"), 2);  // 5 and 9
    // The server starts again and takes a new session from the same address.
    EXPECT_EQ(rig.session->StartServer(), 1);
    TestClient next;
    rig.StartSession(next);
}

}  // namespace
