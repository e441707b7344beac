// The session client against a scripted server on loopback: each row is what the server
// sends, what the client must report, whether the connect wait ends with a running session
// and whether the client ends the connection.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "engine/net/session_client.h"
#include "engine/net/tests/session_script.h"
#include "engine/net/tolvane_tcp_client.h"
#include "platform/net/tests/net_test_support.h"

namespace {

using namespace sessiontest;
using namespace platform::testing;
using Lines = std::vector<std::string>;

// A silent server never releases the connect wait. This shorter wait keeps that row from spending
// the full kWait.
constexpr auto kSilentWait = std::chrono::milliseconds(300);

const std::string kConnected = "Connected to remote Tolvane V5 Server";
const std::string kDisconnecting = "Disconnecting from remote host";
const std::string kWelcome = "Alpha: Welcome to Alpha";
const std::string kLan = "Alpha: Server is configured in LAN mode";

// MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE. Success
// means a single send took the whole buffer; a partial send is not retried.
bool SendAll(int fd, const Bytes& b) {
    return send(fd, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
}

// One scripted exchange: the server's bytes, the ClientConfig size expected back, the server's
// follow-up, and the outcomes to check.
struct Row {
    const char* name;
    Bytes first;      // sent on accepting; empty for a silent server
    int splitAt;      // > 0: the first bytes go in two sends, cut here
    int configBytes;  // the ClientConfig the client must answer with, 0 none
    // What the server sends after the ClientConfig, given the client's stamp.
    std::function<Bytes(std::uint32_t)> then;
    Lines messages;
    // running is the expected Running() after the exchange. disconnects expects the client to
    // close its end, seen by the peer.
    bool running;
    bool disconnects;
};

// A reply of the given kind, stamped with the client's stamp and sized by SizeOf(kind).
Bytes ReplyTo(int kind, std::uint32_t stamp, std::uint32_t seconds = 0) {
    return Message(kind, stamp, session::SessionReply::SizeOf(kind), seconds);
}

std::vector<Row> Rows() {
    // The lines a normal version-32 hello produces: connected, welcome and LAN mode.
    const Lines current = {kConnected, kWelcome, kLan};
    auto with = [](Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Builds a follow-up that stamps the reply with the client stamp read back from the
    // ClientConfig.
    auto reply = [](int kind, std::uint32_t seconds = 0) {
        return [=](std::uint32_t stamp) { return ReplyTo(kind, stamp, seconds); };
    };
    // A version-32 hello expects a 248-byte ClientConfig and a legacy hello expects 232. Rows
    // whose hello fails expect none, so nothing is read. Seconds in a reply become minutes and
    // seconds: 3599 is 59 min 59 s, and 125 is 2 min 5 s.
    return {
        {"hello of version 32, authenticated", Hello(), 0, 248, reply(5),
         with(current, {"Authenticated session accepted"}), true, false},
        {"legacy hello, unauthenticated",
         Hello({.protocolVersion = 17, .serverMode = 1}),
         0,
         232,
         reply(4, 3599),
         {"WARNING! Connected to Legacy Tolvane Server v1.1",
          "Not all the features of the Tolvane V5 client might be available", kWelcome,
          "Alpha: Server is configured in ADSL mode", "Unauthenticated session accepted",
          "This session will expire in 59 min and 59 s."},
         true,
         false},
        {"hello of length 113",
         Hello({.length = 113}),
         0,
         0,
         nullptr,
         {"Invalid server configuration message", "Please update your client software",
          kDisconnecting},
         false,
         true},
        {"refused",
         Message(1, 0),
         0,
         0,
         nullptr,
         {"Server is busy or IP blacklisted. Please retry later."},
         false,
         false},
        {"an unknown kind",
         Message(9, 0),
         0,
         0,
         nullptr,
         {"Unsupported server version.", kDisconnecting},
         false,
         true},
        {"a hello that echoes a stamp",
         Hello({.peerStamp = 77}),
         0,
         0,
         nullptr,
         {"Fake server message detected",
          "Likely cause: this program's cipher pair differs from the server's", kDisconnecting},
         false,
         true},
        {"a forged peer stamp on the reply", Hello(), 0, 248,
         [](std::uint32_t stamp) { return ReplyTo(5, stamp + 1); },
         with({kConnected}, {"Fake server", kDisconnecting}), false, true},
        {"reply 2", Hello(), 0, 248, reply(2),
         with(current, {"The server does not support this client version.",
                        "Please update your Tolvane software."}),
         true, false},
        {"reply 3", Hello(), 0, 248, reply(3),
         with(current, {"The server accepts authenticated sessions only.",
                        "Please reconnect using a valid password."}),
         true, false},
        {"reply 6",
         Hello(),
         0,
         248,
         reply(6, 125),
         {kConnected, "Server timeout expired.",
          "The server will accept connections from this client within 2 min and 5 s."},
         true,
         false},
        {"reply 7", Hello(), 0, 248, reply(7), current, true, false},
        {"a hello split in two segments", Hello(), 57, 248, reply(5),
         with(current, {"Authenticated session accepted"}), true, false},
        {"a reply and ClientAborted in one segment", Hello(), 0, 248,
         [](std::uint32_t stamp) { return Join(ReplyTo(5, stamp), ReplyTo(7, stamp)); },
         with(current, {"Authenticated session accepted", kWelcome, kLan}), true, false},
        {"a silent server", {}, 0, 0, nullptr, {}, false, false},
    };
}

// The close callback has nothing to do here.
void OnClose(void*, platform::CQmTcpClient*) {}

TEST(CSessionClient, HandShakeWithAScriptedServer) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        CStatus status;
        // The client port must come back as udpPort in the ClientConfig.
        status.ClientPort = 50123;
        CTolvaneTcpClient client;
        client.SetSessionRecord(&status);
        Reporter reporter;
        CSessionClient session(&client, &status, &reporter);
        // Routes the client's received bytes to the session through OnTcpData.
        client.SetCallbacks(&session, OnClose, CSessionClient::OnTcpData);

        const int listener = Listener();
        // BeginConnect runs before ConnectTo, so the session is already waiting for a hello when
        // the server's first bytes arrive.
        session.BeginConnect();
        ASSERT_EQ(client.ConnectTo("127.0.0.1", PortOf(listener), 5), 1);
        const int peer = AcceptOne(listener);
        ASSERT_GE(peer, 0);

        if (row.splitAt > 0) {
            ASSERT_TRUE(SendAll(peer, Bytes(row.first.begin(), row.first.begin() + row.splitAt)));
            ASSERT_TRUE(SendAll(peer, Bytes(row.first.begin() + row.splitAt, row.first.end())));
        } else if (!row.first.empty()) {
            ASSERT_TRUE(SendAll(peer, row.first));
        }
        // Reads exactly the expected size and deciphers it with the client's own cipher. It then
        // checks that the header echoes the hello's server stamp and carries the client's stamp.
        if (row.configBytes > 0) {
            const std::string got = ReadBytes(peer, static_cast<std::size_t>(row.configBytes));
            ASSERT_EQ(got.size(), static_cast<std::size_t>(row.configBytes));
            Bytes config(got.begin(), got.end());
            ASSERT_TRUE(client.DecryptMessage(config.data(), static_cast<int>(config.size())));
            const auto c = session::ClientConfig::Read(config.data());
            EXPECT_EQ(c.header.kind, session::ClientConfigKind);
            EXPECT_EQ(c.header.length, row.configBytes);
            EXPECT_EQ(c.header.peerStamp, kServerStamp);
            EXPECT_EQ(c.header.stamp, status.clientStamp.load());
            EXPECT_EQ(c.udpPort, 50123);
            if (row.then) {
                ASSERT_TRUE(SendAll(peer, row.then(c.header.stamp)));
            }
        }

        // Every row where the server sends something must release the wait, failures included.
        // Only the silent server must not.
        const bool released = reporter.WaitRelease(row.first.empty() ? kSilentWait : kWait);
        EXPECT_EQ(released, !row.first.empty());
        // Reports come from the client's receive thread, so the test waits for the expected count
        // before comparing.
        ASSERT_TRUE(reporter.WaitMessages(row.messages.size(), kWait));
        EXPECT_EQ(reporter.Messages(), row.messages);
        EXPECT_EQ(session.Running(), row.running);
        if (row.disconnects) {
            EXPECT_TRUE(PeerEnds(peer));
        } else {
            EXPECT_FALSE(session.Failed());
            EXPECT_TRUE(client.Connected());
        }
        // Disconnects the client before closing the test's sockets. Each row starts with fresh
        // objects.
        client.Disconnect();
        close(peer);
        close(listener);
    }
}

// EncryptMessage stamps the header and sends the bytes: the peer reads them back with the record's
// stamps and a sequence counting from 0.
TEST(CTolvaneTcpClient, StampsEveryMessageAndAdvancesItsSequence) {
    CStatus status;
    status.serverStamp.store(0xAABBCCDD);
    status.clientStamp.store(0x11223344);
    CTolvaneTcpClient client;
    client.SetSessionRecord(&status);
    const int listener = Listener();
    ASSERT_EQ(client.ConnectTo("127.0.0.1", PortOf(listener), 5), 1);
    const int peer = AcceptOne(listener);
    ASSERT_GE(peer, 0);
    for (int i = 0; i < 2; ++i) {
        // Only kind 206 and length 14 are set. The client must fill in the stamps and sequence.
        std::uint8_t m[session::kReplyBytes] = {};
        session::StoreU16(m + 6, 206);
        session::StoreU16(m + 8, 14);
        ASSERT_EQ(client.EncryptMessage(m, sizeof m), 1);
        const std::string got = ReadBytes(peer, sizeof m);
        ASSERT_EQ(got.size(), sizeof m);
        Bytes b(got.begin(), got.end());
        client.DecryptMessage(b.data(), static_cast<int>(b.size()));
        const auto h = session::MessageHeader::Read(b.data());
        EXPECT_EQ(h.stamp, 0x11223344u);
        EXPECT_EQ(h.sequence, i);
        EXPECT_EQ(h.kind, 206);
        EXPECT_EQ(h.length, 14);
        EXPECT_EQ(h.peerStamp, 0xAABBCCDDu);
    }
    std::uint8_t shortMessage[13] = {};
    // A 13-byte message is refused and does not use a sequence number, so NextSequence stays at 2
    // after the two sends.
    EXPECT_EQ(client.EncryptMessage(shortMessage, 13), 0);
    EXPECT_EQ(client.NextSequence(), 2);
    client.Disconnect();
    close(peer);
    close(listener);
}

}  // namespace
