// The session client's judging and gathering of messages, fed directly with a simulated
// clock. The link is a session client that never connects: its sends fail quietly and its
// disconnect has nothing to end.
#include "engine/net/session_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "engine/net/tests/session_script.h"
#include "engine/net/tolvane_tcp_client.h"

namespace {

using namespace sessiontest;
using Lines = std::vector<std::string>;

// Report lines are compared as exact strings, so these must match the client's text character for
// character.
const std::string kConnected = "Connected to remote Tolvane V5 Server";
const std::string kDisconnecting = "Disconnecting from remote host";

// Bundles a session client with its link, status record and reporter, plus a simulated clock
// starting at 1000 ms. session is declared after the members whose addresses it takes, so they are
// constructed before it.
struct Harness {
    CStatus status;
    CTolvaneTcpClient link;
    Reporter reporter;
    CSessionClient session{&link, &status, &reporter};
    std::int64_t nowMs = 1000;

    Harness() {
        // The link shares the session's record. BeginConnect puts the session into waiting for a
        // hello, which is State 0 in the tests below.
        link.SetSessionRecord(&status);
        session.BeginConnect();
    }
    // The clock advances before delivery, so the time passed to OnReceived is the arrival time
    // that the gather deadline is measured against.
    void Feed(const Bytes& b, std::int64_t advanceMs = 0) {
        nowMs += advanceMs;
        session.OnReceived(b.data(), static_cast<int>(b.size()), nowMs);
    }
    // Builds a reply stamped with the client stamp the session chose and sized by SizeOf(kind), so
    // it passes the stamp and length checks.
    Bytes Reply(int kind, std::uint32_t seconds = 0) {
        return Message(kind, status.clientStamp.load(), session::SessionReply::SizeOf(kind),
                       seconds);
    }
};

// Tries every cut point. The second part arrives 1999 ms after the first and must still join it,
// so the gather time must exceed 1999 ms.
TEST(CSessionClient, AHelloSplitAtAnyPointIsGatheredAndAnsweredOnce) {
    const Bytes hello = Hello();
    for (std::size_t cut = 1; cut < hello.size(); ++cut) {
        Harness h;
        h.Feed(Bytes(hello.begin(), hello.begin() + static_cast<long>(cut)));
        EXPECT_EQ(h.session.State(), 0) << cut;
        h.Feed(Bytes(hello.begin() + static_cast<long>(cut), hello.end()), 1999);
        ASSERT_EQ(h.reporter.Messages(), Lines{kConnected}) << cut;
        EXPECT_EQ(h.session.State(), 1);
        EXPECT_EQ(h.reporter.Hellos().size(), 1u);
        EXPECT_EQ(h.reporter.Releases(), 0) << "the hello alone must not end the connect wait";
    }
}

TEST(CSessionClient, StoresTheHellosValuesInTheRecord) {
    Harness h;
    h.Feed(Hello({.serverMode = 2}));
    EXPECT_EQ(h.status.serverStamp.load(), kServerStamp);
    // The session must have picked a non-zero stamp of its own on receiving the hello.
    EXPECT_NE(h.status.clientStamp.load(), 0u);
    EXPECT_EQ(h.status.legacyServer.load(), 0);
    EXPECT_EQ(h.status.ServerMode.load(), 2);
    EXPECT_EQ(h.status.ReceiverSerial.load(), 0x1234);
    EXPECT_EQ(h.status.Unauthenticated.load(), 1);
    EXPECT_EQ(h.session.ServerNickname(), "Alpha");
    EXPECT_EQ(h.session.WelcomeText(), "Welcome to Alpha");
    EXPECT_EQ(h.session.ProtocolVersion(), 32);
    const auto hellos = h.reporter.Hellos();
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(hellos[0].extDcFreq, 100000000u);
    EXPECT_EQ(hellos[0].extDcGain, -2500);
    EXPECT_EQ(hellos[0].adcSamplingRate, 80000000u);

    Harness legacy;
    // A protocol version of 31 marks the server legacy, and the session then reports version 17.
    legacy.Feed(Hello({.protocolVersion = 31}));
    EXPECT_EQ(legacy.status.legacyServer.load(), 1);
    EXPECT_EQ(legacy.session.ProtocolVersion(), 17);
}

TEST(CSessionClient, AReplyCoalescedWithTheNextMessageIsTakenFirstThenTheOther) {
    Harness h;
    h.Feed(Hello());
    // Both replies come in one delivery. The authenticated reply is judged first, clearing
    // Unauthenticated. The abort reply then repeats the welcome and LAN lines and leaves the
    // session running.
    h.Feed(Join(h.Reply(session::ReplyAuthenticated), h.Reply(session::ReplyClientAborted)));
    EXPECT_EQ(h.reporter.Messages(),
              (Lines{kConnected, "Alpha: Welcome to Alpha",
                     "Alpha: Server is configured in LAN mode", "Authenticated session accepted",
                     "Alpha: Welcome to Alpha", "Alpha: Server is configured in LAN mode"}));
    EXPECT_EQ(h.status.Unauthenticated.load(), 0);
    EXPECT_TRUE(h.session.Running());
}

// A partial message is judged as it stands once the gather time has passed, triggered either by an
// Expire call or by more bytes arriving. Thirteen bytes are short of the 14-byte header, while 60
// bytes form a complete header but only part of a hello.
TEST(CSessionClient, AMessageIncompleteForTwoSecondsIsJudgedAsItStands) {
    struct Case {
        const char* name;
        Bytes first;
        bool expireByCall;  // else by the next bytes
        Lines messages;
    };
    const Bytes hello = Hello();
    const Case cases[] = {
        {"13 bytes, then more",
         Bytes(hello.begin(), hello.begin() + 13),
         false,
         {"Server message header is not valid", kDisconnecting}},
        {"13 bytes, then the owner's check",
         Bytes(hello.begin(), hello.begin() + 13),
         true,
         {"Server message header is not valid", kDisconnecting}},
        {"half a hello",
         Bytes(hello.begin(), hello.begin() + 60),
         true,
         {"Invalid server configuration message", "Please update your client software",
          kDisconnecting}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.Feed(c.first);
        EXPECT_TRUE(h.reporter.Messages().empty()) << c.name;
        // One millisecond before the deadline nothing may be judged. The next step lands exactly
        // on the deadline, which must judge.
        h.session.Expire(h.nowMs + CSessionClient::kGatherMs - 1);
        EXPECT_TRUE(h.reporter.Messages().empty()) << c.name << ": judged before its time";
        if (c.expireByCall) {
            h.session.Expire(h.nowMs + CSessionClient::kGatherMs);
        } else {
            // The rest of the hello arrives when the first part has already expired. The stale 13
            // bytes must be judged alone, not joined with the new ones.
            h.Feed(Bytes(hello.begin() + 13, hello.end()), CSessionClient::kGatherMs);
        }
        EXPECT_EQ(h.reporter.Messages(), c.messages) << c.name;
        EXPECT_TRUE(h.session.Failed()) << c.name;
        // Each failure ends the connect wait exactly once.
        EXPECT_EQ(h.reporter.Releases(), 1) << c.name;
    }
}

// A converter LO reaches 960 MHz either way (negative: above the signal) and a gain 80 dB
// either way, as the server's dialog allows them.
TEST(CSessionClient, RefusesHellosWhoseModeClockOrConverterCannotBeApplied) {
    // Out-of-range values each refuse the hello: server mode 3 or 0xFFFF, a sampling clock outside
    // 72–88 MHz or zero, a converter LO beyond ±960 MHz, or a gain beyond ±80000 millidecibels.
    const HelloFields cases[] = {
        {.serverMode = 3},
        {.serverMode = 0xFFFF},
        {.adcHz = 72000000 - 1},
        {.adcHz = 88000000 + 1},
        {.adcHz = 0},
        {.converterLoHz = 960000001},
        {.converterLoHz = -960000001},
        {.converterLoHz = INT32_MAX},
        {.converterLoHz = INT32_MIN},
        {.converterGainMilliDb = 80001},
        {.converterGainMilliDb = -80001},
        {.converterGainMilliDb = INT32_MIN},
        {.converterGainMilliDb = INT32_MAX},
    };
    for (const auto& c : cases) {
        Harness h;
        h.Feed(Hello(c));
        EXPECT_EQ(h.reporter.Messages(),
                  (Lines{"Invalid server configuration message",
                         "Please update your client software", kDisconnecting}))
            << c.serverMode << " " << c.adcHz << " " << c.converterLoHz << " "
            << c.converterGainMilliDb;
        EXPECT_EQ(h.session.State(), 0);
        EXPECT_TRUE(h.reporter.Hellos().empty());
        // A refused hello stores nothing, so validation runs before any field reaches the record.
        EXPECT_EQ(h.status.serverStamp.load(), 0u) << "nothing stored";
        EXPECT_EQ(h.status.ReceiverSerial.load(), 0);
    }
    // The range limits themselves are accepted, so each bound is inclusive.
    const HelloFields edges[] = {
        {.serverMode = 2, .adcHz = 72000000},
        {.serverMode = 2, .adcHz = 88000000},
        {.converterLoHz = 960000000, .converterGainMilliDb = 80000},
        {.converterLoHz = -960000000, .converterGainMilliDb = -80000},
        {.converterLoHz = 0, .converterGainMilliDb = 0},
    };
    for (const auto& c : edges) {
        Harness h;
        h.Feed(Hello(c));
        EXPECT_EQ(h.session.State(), 1) << c.adcHz << " " << c.converterLoHz;
        ASSERT_EQ(h.reporter.Hellos().size(), 1u);
        // A negative LO travels in the unsigned extDcFreq as its bit pattern. Casting back to
        // int32 must restore it.
        EXPECT_EQ(static_cast<std::int32_t>(h.reporter.Hellos()[0].extDcFreq), c.converterLoHz);
        EXPECT_EQ(h.reporter.Hellos()[0].extDcGain, c.converterGainMilliDb);
    }
}

TEST(CSessionClient, ARepliesLengthMustBeItsKinds) {
    struct Case {
        int kind;
        int length;
    };
    // Lengths of other kinds: a 22-byte reply 5, a 14-byte reply 4 and 6.
    const Case cases[] = {{5, 22}, {4, 14}, {6, 14}};
    for (const auto& c : cases) {
        Harness h;
        h.Feed(Hello());
        Bytes m = Message(c.kind, h.status.clientStamp.load(), c.length, 100);
        // Pads or cuts the bytes to the length the header claims, so only the mismatch between
        // kind and length is under test.
        m.resize(static_cast<std::size_t>(c.length), 0);
        h.Feed(m);
        EXPECT_EQ(h.reporter.Messages(),
                  (Lines{kConnected, "Server message header is not valid", kDisconnecting}))
            << c.kind << " " << c.length;
    }
}

TEST(CSessionClient, IgnoresEverythingAfterAFailure) {
    Harness h;
    // An unknown kind fails the session. The later hello must then be ignored: no new reports and
    // State still 0.
    h.Feed(Message(9, 0));
    const auto before = h.reporter.Messages();
    h.Feed(Hello());
    EXPECT_EQ(h.reporter.Messages(), before);
    EXPECT_EQ(h.session.State(), 0);
}

}  // namespace
