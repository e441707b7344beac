/*
 * Tests the server's enciphered messages over TCP and its UDP announcements. The header layout
 * checked is a 32-bit stamp at byte 0, the sequence at byte 4, the kind at byte 6, the length at
 * byte 8 and a second 32-bit stamp at byte 10, with the payload from byte 14. All fields are
 * little-endian. Link records the accepted descriptor and the client's received bytes in Watched
 * values that the tests wait on. The ServerSession fixture connects one loopback client, and
 * Receive splits its bytes into fixed-size messages that a peer SessionCipher deciphers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp_client.h"
#include "platform/net/tests/watched.h"
#include "platform/net/udp_input.h"
#include "server/tolvane_tcp_server.h"
#include "server/tolvane_udp_output.h"

namespace {

using platform::CQmConnectionDescriptor;
using platform::CQmTcpClient;
using platform::testing::Watched;
using server::CTolvaneTcpServer;

std::uint32_t U32(const std::uint8_t* p) {
    // The last byte is widened to 32 bits before the 24-bit shift, because a promoted int would
    // overflow for bytes of 128 or more.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Link {
    Watched<CQmConnectionDescriptor*> accepted;
    Watched<std::vector<std::uint8_t>> received;

    static int OnAccept(void* user, CQmConnectionDescriptor* d) {
        // Stores the descriptor the server hands over. SendMessage needs it to address this
        // client.
        static_cast<Link*>(user)->accepted.Update([&](CQmConnectionDescriptor*& s) { s = d; });
        return 1;
    }
    static void OnData(void* user, CQmTcpClient*, const std::uint8_t* bytes, int count) {
        // Appends each chunk as it arrives, so TCP fragments join into one stream. Receive later
        // cuts that stream at message boundaries.
        static_cast<Link*>(user)->received.Update([&](std::vector<std::uint8_t>& v) { v.insert(v.end(), bytes, bytes + count); });
    }
};

// A server and one client connected to it over loopback.
class ServerSession : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the accept callback is hooked on the server side.
        server_.SetCallbacks(&link_, Link::OnAccept, nullptr, nullptr);
        // Port 0 lets the system pick a free port, which LocalPort then reports to the client.
        ASSERT_EQ(server_.Start(0, "127.0.0.1"), 1);
        client_.SetCallbacks(&link_, nullptr, Link::OnData);
        ASSERT_EQ(client_.ConnectTo("127.0.0.1", server_.LocalPort(), 5), 1);
        // Blocks until the accept callback has run, so descriptor_ is set before any test sends.
        ASSERT_TRUE(link_.accepted.WaitFor([](CQmConnectionDescriptor* d) { return d != nullptr; }));
        descriptor_ = link_.accepted.Get();
    }
    void TearDown() override {
        client_.Disconnect();
        server_.Stop();
    }
    // Waits for n bytes at the client and deciphers them as messages of messageBytes each.
    std::vector<std::vector<std::uint8_t>> Receive(std::size_t n, std::size_t messageBytes) {
        EXPECT_TRUE(link_.received.WaitFor([&](const auto& v) { return v.size() >= n; }));
        const auto bytes = link_.received.Get();
        std::vector<std::vector<std::uint8_t>> messages;
        // Cuts the stream into whole messages of messageBytes each, ignores any partial tail, and
        // deciphers each message in place.
        for (std::size_t at = 0; at + messageBytes <= bytes.size(); at += messageBytes) {
            messages.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + messageBytes));
            EXPECT_TRUE(peerCipher_.DecryptMessage(messages.back().data(), messageBytes));
        }
        return messages;
    }

    Link link_;
    CTolvaneTcpServer server_;
    CQmTcpClient client_;
    CQmConnectionDescriptor* descriptor_ = nullptr;
    // The client-side counterpart, used to decipher what the server enciphered.
    const SessionCipher peerCipher_;
};

TEST_F(ServerSession, SendMessageStampsSequencesAndEnciphers) {
    std::vector<std::uint8_t> hello(114, 0);
    hello[6] = 17;   // kind
    hello[8] = 114;  // length
    // Fills the payload with its own offsets, so any byte left enciphered or moved fails the
    // comparison.
    for (std::size_t i = 14; i < hello.size(); ++i) hello[i] = static_cast<std::uint8_t>(i);
    const std::vector<std::uint8_t> plain = hello;
    // These are written to the first stamp at byte 0 and the second stamp at byte 10.
    const server::SessionStamps stamps{0x11223344, 0x55667788};
    ASSERT_EQ(server_.SendMessage(descriptor_, hello.data(), 114, &stamps), 1);
    // The caller's buffer comes back enciphered, not as it was passed.
    EXPECT_NE(std::vector<std::uint8_t>(hello.begin() + 14, hello.end()),
              std::vector<std::uint8_t>(plain.begin() + 14, plain.end()));  // in place

    std::vector<std::uint8_t> refusal(14, 0);
    refusal[6] = 1;
    refusal[8] = 14;
    // With null stamps, the first stamp is the current time, so it must fall between these two
    // readings.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_EQ(server_.SendMessage(descriptor_, refusal.data(), 14, nullptr), 1);
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));

    const auto first = Receive(114, 114);
    ASSERT_GE(first.size(), 1u);
    const std::vector<std::uint8_t>& h = first[0];
    EXPECT_EQ(U32(&h[0]), 0x11223344u);
    // The first message sent gets sequence 0, and the refusal gets 1.
    EXPECT_EQ(U16(&h[4]), 0);
    EXPECT_EQ(U16(&h[6]), 17);
    EXPECT_EQ(U16(&h[8]), 114);
    EXPECT_EQ(U32(&h[10]), 0x55667788u);
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 14, h.end()),
              std::vector<std::uint8_t>(plain.begin() + 14, plain.end()));

    // 114 + 14 = 128 bytes make both messages.
    EXPECT_TRUE(link_.received.WaitFor([](const auto& v) { return v.size() == 128; }));
    const std::vector<std::uint8_t> all = link_.received.Get();
    std::vector<std::uint8_t> r(all.begin() + 114, all.end());
    ASSERT_EQ(r.size(), 14u);
    ASSERT_TRUE(peerCipher_.DecryptMessage(r.data(), r.size()));
    EXPECT_GE(U32(&r[0]), before);
    EXPECT_LE(U32(&r[0]), after);
    EXPECT_EQ(U16(&r[4]), 1);
    EXPECT_EQ(U16(&r[6]), 1);
    // Without stamps, the second stamp is zero.
    EXPECT_EQ(U32(&r[10]), 0u);
    // Two sends consumed sequences 0 and 1.
    EXPECT_EQ(server_.NextSequence(), 2);

    std::uint8_t tooShort[13] = {};
    // 13 bytes cannot hold the 14-byte header, so the send is refused and no sequence is used up.
    EXPECT_EQ(server_.SendMessage(descriptor_, tooShort, 13, nullptr), 0);
    EXPECT_EQ(server_.NextSequence(), 2);
}

// The accept, receive and timer threads all send through the one server: every message
// arrives whole, deciphers, and carries its own sequence number.
TEST_F(ServerSession, ThreeThreadsSendingGetDistinctSequencesAndWholeMessages) {
    constexpr int kThreads = 3;
    constexpr int kEach = 150;
    // 3 * 150 messages of 24 bytes make 10800 bytes to receive.
    constexpr std::size_t kBytes = 24;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::uint8_t m[kBytes] = {};
                m[6] = 5;
                m[8] = kBytes;
                m[14] = static_cast<std::uint8_t>(t);
                // Byte 14 names the sending thread and byte 15 its message index. Both stay below
                // 256.
                m[15] = static_cast<std::uint8_t>(i);
                m[23] = 0xA5;
                const server::SessionStamps stamps{100, 200};
                EXPECT_EQ(server_.SendMessage(descriptor_, m, kBytes, &stamps), 1);
            }
        });
    }
    for (auto& s : senders) s.join();
    const auto messages = Receive(kThreads * kEach * kBytes, kBytes);
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kEach));
    std::set<int> sequences;
    std::vector<int> nextOfThread(kThreads, 0);
    for (const auto& m : messages) {
        sequences.insert(U16(&m[4]));
        EXPECT_EQ(U32(&m[0]), 100u);
        EXPECT_EQ(U32(&m[10]), 200u);
        EXPECT_EQ(m[23], 0xA5);
        ASSERT_LT(m[14], kThreads);
        EXPECT_EQ(m[15], nextOfThread[m[14]]++);  // each thread's own order is kept
    }
    // 450 distinct sequences whose largest is 449 can only be exactly 0 to 449, with none repeated
    // or skipped.
    EXPECT_EQ(sequences.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*sequences.rbegin(), kThreads * kEach - 1);
}

struct AnnouncementSink {
    // Each datagram is stored as one entry, so a datagram's size shows whether it arrived whole.
    Watched<std::vector<std::vector<std::uint8_t>>> got;
    static void OnDatagram(void* user, platform::CQmUdpInput*, const std::uint8_t* bytes, int count,
                           const platform::Ipv4Endpoint&) {
        static_cast<AnnouncementSink*>(user)->got.Update([&](auto& v) { v.emplace_back(bytes, bytes + count); });
    }
};

TEST(CTolvaneUdpOutput, AnnouncementsAreStampedSequencedAndEnciphered) {
    AnnouncementSink sink;
    platform::CQmUdpInput directory(50000, 8192);
    // Listens on a system-picked loopback port that stands in for the directory.
    ASSERT_EQ(directory.Start(0, AnnouncementSink::OnDatagram, &sink, "127.0.0.1"), 1);
    server::CTolvaneUdpOutput out;
    ASSERT_EQ(out.Init("127.0.0.1", directory.LocalPort()), 1);
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    for (int n = 0; n < 2; ++n) {
        std::uint8_t m[server::CTolvaneUdpOutput::kAnnouncementBytes] = {};
        m[6] = 100;
        m[8] = 166;
        std::memcpy(m + 14, "station", 7);
        ASSERT_EQ(out.SendAnnouncement(m), 1);
    }
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_TRUE(sink.got.WaitFor([](const auto& v) { return v.size() == 2; }));
    directory.Stop();
    // Both announcements count: 2 * 166 = 332 bytes.
    EXPECT_EQ(out.TakeByteCount(), 2 * 166);
    const SessionCipher peer;
    for (int n = 0; n < 2; ++n) {
        std::vector<std::uint8_t> m = sink.got.Get()[static_cast<std::size_t>(n)];
        ASSERT_EQ(m.size(), 166u);
        ASSERT_TRUE(peer.DecryptMessage(m.data(), m.size()));
        EXPECT_GE(U32(&m[0]), before);
        EXPECT_LE(U32(&m[0]), after);
        // The announcer numbers its own datagrams from 0, separately from any TCP server.
        EXPECT_EQ(U16(&m[4]), n);
        EXPECT_EQ(U16(&m[6]), 100);
        EXPECT_EQ(U16(&m[8]), 166);
        EXPECT_EQ(U32(&m[10]), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[14]), 7), "station");
    }
}

}  // namespace
