/*
 * Tests the server's hand-shake through a real client connection. The client reads the hello and
 * sends a configuration built from a table row. The test then checks the reply kinds, sizes and
 * stamps, the log lines, whether the session starts, and when the connection closes on the rig's
 * loop clock. PrepareTable sets the last-connections table before the client connects, so a row
 * can test a locked-out address or a full table. Two more tests cover a configuration still
 * incomplete when its gather time ends, and one that arrives in several pieces.
 */
#include <gtest/gtest.h>

#include <vector>

#include "server/last_connections.h"
#include "server/tests/session_rig.h"

namespace {

using namespace session_rig;
using session::ClientConfig;

// The state of the last-connections table before the client connects: untouched, with loopback's
// time used up, or with every slot taken by other addresses.
enum class Table { kFresh, kLockedOut, kFull };

// The expected reply header kind, and the byte count that both the read and the header's length
// must equal.
struct Reply {
    int kind;
    int size;
};

struct HandshakeCase {
    const char* name;
    // In the table, 248 and 232 are accepted lengths. A length of 240 is refused, as are 248 bytes
    // whose header says 232 and 253 bytes whose header says 248.
    int sentBytes;     // bytes of the configuration sent in one piece
    int headerLength;  // its header's length field
    bool forged;       // the hello's stamp not echoed
    int kind;          // its header's kind
    const char* storedPassword;
    const char* password;
    int allowUnauthenticated;
    Table table;
    int udpPort;
    int rateIndex;
    std::vector<Reply> replies;
    std::uint32_t secondsLeft;     // of a long reply
    std::uint32_t secondsToRetry;  // of a long reply
    std::vector<const char*> logs;
    bool streams;  // the session starts
    bool closes;   // closed 2 s after the reply
};

// kUnauthenticated and kTimeout are the 22-byte replies. Whenever a reply's size equals
// kLongReplyBytes, the test also checks secondsLeft and secondsToRetry.
constexpr Reply kAuthenticated{5, 14};
constexpr Reply kUnauthenticated{4, 22};
constexpr Reply kBadClient{2, 14};
constexpr Reply kPasswordRequired{3, 14};
constexpr Reply kTimeout{6, 22};
constexpr Reply kAborted{7, 14};

// clang-format off
const HandshakeCase kCases[] = {
    {"right password", 248, 248, false, 206, "s3cret", "s3cret", 1, Table::kFresh, 40000, 2,
     {kAuthenticated}, 0, 0, {"Authenticated session accepted", "V5 Client tester is located in Loopback [Lat=45N Lon=9E]",
      "Starting UDP data stream to client port 40000"}, true, false},
    {"legacy client", 232, 232, false, 206, "s3cret", "s3cret", 0, Table::kFresh, 40000, 2,
     {kAuthenticated}, 0, 0, {"Legacy Client tester"}, true, false},
    {"right password, table full", 248, 248, false, 206, "s3cret", "s3cret", 1, Table::kFull, 40000, 2,
     {kAuthenticated}, 0, 0, {"Authenticated session accepted"}, true, false},
    {"wrong password, unauthenticated refused", 248, 248, false, 206, "s3cret", "guess", 0, Table::kFresh, 40000, 2,
     {kPasswordRequired}, 0, 0, {"Password mismatch. Unauthenticated session rejected"}, false, true},
    {"wrong password, unauthenticated allowed", 248, 248, false, 206, "s3cret", "guess", 1, Table::kFresh, 40000, 2,
     {kUnauthenticated}, 600, 0, {"Unauthenticated session accepted", "can use all of the server timeout"}, true, false},
    {"no password stored authenticates nothing", 248, 248, false, 206, "", "", 0, Table::kFresh, 40000, 2,
     {kPasswordRequired}, 0, 0, {"No password is stored on this server, so no session is authenticated. Unauthenticated session rejected"}, false, true},
    {"no password stored, unauthenticated allowed", 248, 248, false, 206, "", "", 1, Table::kFresh, 40000, 2,
     {kUnauthenticated}, 600, 0, {"Unauthenticated session accepted"}, true, false},
    {"locked out", 248, 248, false, 206, "", "", 1, Table::kLockedOut, 40000, 2,
     {kTimeout}, 0, 300, {"has used all of its server time", "Session refused"}, false, true},
    {"table full", 248, 248, false, 206, "", "", 1, Table::kFull, 40000, 2,
     {kTimeout}, 0, 0, {"Last connections table is full", "Session refused"}, false, true},
    {"udp port 0 aborts after the result", 248, 248, false, 206, "s3cret", "s3cret", 0, Table::kFresh, 0, 2,
     {kAuthenticated, kAborted}, 0, 0, {"Authenticated session accepted", "Connection aborted by the client"}, false, true},
    {"privileged udp port", 248, 248, false, 206, "s3cret", "s3cret", 0, Table::kFresh, 80, 2,
     {kBadClient}, 0, 0, {"Client configuration has an invalid UDP port 80"}, false, true},
    {"rate index out of range", 248, 248, false, 206, "s3cret", "s3cret", 0, Table::kFresh, 40000, 9,
     {kBadClient}, 0, 0, {"Client configuration has an invalid rate index 9"}, false, true},
    {"wrong kind", 248, 248, false, 205, "s3cret", "s3cret", 0, Table::kFresh, 40000, 2,
     {kBadClient}, 0, 0, {"Invalid Client configuration received"}, false, true},
    {"248 bytes that say 232", 248, 232, false, 206, "s3cret", "s3cret", 0, Table::kFresh, 40000, 2,
     {kBadClient}, 0, 0, {"Client configuration has invalid length"}, false, true},
    {"a length no configuration has", 240, 240, false, 206, "s3cret", "s3cret", 0, Table::kFresh, 40000, 2,
     {kBadClient}, 0, 0, {"Client configuration has invalid length"}, false, true},
    {"bytes beyond the length", 253, 248, false, 206, "s3cret", "s3cret", 0, Table::kFresh, 40000, 2,
     {kBadClient}, 0, 0, {"Client configuration has invalid length"}, false, true},
    {"forged stamp gets no answer", 248, 248, true, 206, "s3cret", "s3cret", 0, Table::kFresh, 40000, 2,
     {}, 0, 0, {"Fake client msg received. Connection refused."}, false, true},
};
// clang-format on

// Brings the last-connections table into the case's state for 127.0.0.1.
void PrepareTable(Rig& rig, Table table) {
    auto& list = rig.session->LastConnections();
    if (table == Table::kLockedOut) {
        // The slot is released after the ticks, so loopback holds no place, but the time it used
        // still counts against it.
        const int slot = list.Admit(htonl(INADDR_LOOPBACK), nullptr);
        for (int i = 0; i < 60; ++i) list.Tick();  // 10 minutes: locked out for 5
        list.Release(slot);
    } else if (table == Table::kFull) {
        // Fills every slot with a distinct address other than loopback, so the client finds no
        // free place.
        for (std::uint32_t i = 0; i < server::CLastConnectionsList::kCapacity; ++i) {
            list.Admit(htonl(0x0A000001 + i), nullptr);
        }
    }
}

TEST(SessionHandshake, AnswersEachConfigurationAsTheTableSays) {
    for (const HandshakeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Rig::Options options;
        options.password = c.storedPassword;
        options.allowUnauthenticated = c.allowUnauthenticated;
        // Each case gets a fresh rig with its own stored password and unauthenticated-access
        // setting.
        Rig rig(options);
        PrepareTable(rig, c.table);
        TestClient client;
        ASSERT_TRUE(client.Connect(rig.Port()));
        const session::ServerHello hello = client.ReadHello();
        ASSERT_EQ(hello.header.kind, session::ServerHelloKind);
        EXPECT_EQ(hello.nickName, "rig");
        EXPECT_EQ(hello.clientAddress, htonl(INADDR_LOOPBACK));
        EXPECT_TRUE(rig.owner.Highlighted("Connection from [127.0.0.1:"));

        // The kind and length are set after the defaults so that a row can send a header that
        // disagrees with its bytes.
        ClientConfig config = TestClient::DefaultConfig(static_cast<std::uint16_t>(c.udpPort));
        config.header.kind = static_cast<std::uint16_t>(c.kind);
        config.header.length = static_cast<std::uint16_t>(c.headerLength);
        config.password = c.password;
        config.rateIndex = static_cast<std::uint16_t>(c.rateIndex);
        // The row's byte count may be shorter or longer than its header's length. The forged flag
        // leaves the hello's stamp unechoed.
        const auto bytes = client.ConfigBytes(config, c.sentBytes, c.forged);
        client.Send(bytes.data(), bytes.size());

        for (const Reply& expected : c.replies) {
            int size = 0;
            const session::SessionReply reply = client.ReadReply(&size);
            EXPECT_EQ(reply.header.kind, expected.kind);
            EXPECT_EQ(size, expected.size);
            EXPECT_EQ(reply.header.length, expected.size);
            // Every reply echoes the hello's stamp and carries a fixed peer stamp.
            EXPECT_EQ(reply.header.stamp, hello.header.stamp);
            EXPECT_EQ(reply.header.peerStamp, 0x5EEDu);
            if (expected.size == session::kLongReplyBytes) {
                EXPECT_EQ(reply.secondsLeft, c.secondsLeft);
                EXPECT_EQ(reply.secondsToRetry, c.secondsToRetry);
            }
        }
        for (const char* line : c.logs) EXPECT_TRUE(rig.owner.WaitCount(line, 1)) << line;
        rig.loop.Flush();
        EXPECT_EQ(rig.owner.calls.Count("StartSession"), c.streams ? 1 : 0);
        EXPECT_EQ(rig.session->HandshakeDone(), c.streams);
        if (c.streams) {
            // A started session's first owner call and last owner call are both StartTimer, with
            // different arguments.
            EXPECT_EQ(rig.owner.calls.Calls().front(), CallText("StartTimer", 9, 10000));
            EXPECT_EQ(rig.owner.calls.Count("ApplyClientConfig"), 1);
            EXPECT_EQ(rig.dsp.log.Count("KeepAlive"), 1);
            EXPECT_EQ(rig.owner.calls.Last(), CallText("StartTimer", 5, 15000));
        }
        // A refused hand-shake gives up the session's place at once and starts its address's
        // penalty; the connection itself lives until its refusal has had its 2 s. The penalty's
        // line comes last: a forged configuration has no reply to wait for.
        const char* penalty = "127.0.0.1 not finished: its connections are refused for 2 s";
        if (c.closes) {
            EXPECT_TRUE(rig.owner.WaitCount(penalty, 1));
        }
        // One millisecond before the refusal's close time, a refused session has already lost its
        // admission and logged its penalty, but its connection has not ended yet. The next
        // millisecond closes it.
        rig.loop.AdvanceMs(CTolvaneOutOverIp::kRefusalCloseMs - 1);
        EXPECT_EQ(rig.session->ConnectionAdmitted(), !c.closes);
        EXPECT_EQ(rig.owner.Count(penalty), c.closes ? 1 : 0);
        EXPECT_EQ(rig.owner.Count("Connection to [127.0.0.1:"), 0);
        rig.loop.AdvanceMs(1);
        if (c.closes) {
            EXPECT_TRUE(client.WaitClosed());
            EXPECT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", 1));
            EXPECT_FALSE(rig.session->ConnectionAdmitted());
        } else {
            EXPECT_TRUE(rig.session->ConnectionAdmitted());
        }
        // Nothing a client sends reaches the log as a password.
        for (const LogLine& line : rig.owner.log.Get()) {
            // An empty password is skipped, because find("") matches at position 0 in every line.
            if (*c.password) {
                EXPECT_EQ(line.text.find(c.password), std::string::npos) << line.text;
            }
        }
    }
}

// A configuration cut short is judged when its 2 s are up: by what arrived.
TEST(SessionHandshake, RefusesAConfigurationStillIncompleteAfterTwoSeconds) {
    struct Case {
        int sentBytes;
        const char* log;
    };
    // Ten bytes draw the message-length fault, while 100 bytes draw the configuration-length
    // fault.
    for (const Case& c : {Case{10, "Client message has an invalid length"},
                          Case{100, "Client configuration has invalid length"}}) {
        SCOPED_TRACE(c.sentBytes);
        Rig rig;
        TestClient client;
        ASSERT_TRUE(client.Connect(rig.Port()));
        client.ReadHello();
        ClientConfig config = TestClient::DefaultConfig();
        const auto bytes = client.ConfigBytes(config, session::kClientConfigBytes);
        client.Send(bytes.data(), static_cast<std::size_t>(c.sentBytes));
        // The gather timer is identified by the current connection and its role. The test waits
        // until the timer is armed, so that advancing the clock fires it instead of running before
        // the server has set it.
        const auto gather = CTolvaneOutOverIp::SessionTimerId(
            rig.session->CurrentConnection(), CTolvaneOutOverIp::TimerRole::kGather);
        ASSERT_TRUE(rig.loop.WaitArmed(gather, std::chrono::seconds(10)));
        rig.loop.AdvanceMs(CTolvaneOutOverIp::kGatherMs);
        int size = 0;
        EXPECT_EQ(client.ReadReply(&size).header.kind, session::ReplyBadClient);
        EXPECT_EQ(size, session::kReplyBytes);
        EXPECT_EQ(rig.owner.Count(c.log), 1);
        // After the BadClient reply, the connection closes once the refusal's close time has
        // passed.
        rig.loop.AdvanceMs(CTolvaneOutOverIp::kRefusalCloseMs);
        EXPECT_TRUE(client.WaitClosed());
    }
}

// The configuration may arrive in any pieces within its 2 s.
TEST(SessionHandshake, GathersAConfigurationSentInPieces) {
    Rig rig;
    TestClient client;
    ASSERT_TRUE(client.Connect(rig.Port()));
    client.ReadHello();
    const auto bytes = client.ConfigBytes(TestClient::DefaultConfig(), session::kClientConfigBytes);
    // Sends pieces of 1, 12, 187 and the remaining bytes. The first cut sends one byte.
    const std::size_t cuts[] = {0, 1, 13, 200, bytes.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
        client.Send(bytes.data() + cuts[i], cuts[i + 1] - cuts[i]);
    EXPECT_EQ(client.ReadReply().header.kind, session::ReplyUnauthenticated);
    rig.loop.Flush();
    EXPECT_TRUE(rig.session->HandshakeDone());
}

}  // namespace
