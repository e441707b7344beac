/*
 * Tests CQmUdpInput over loopback: each test starts an input on a free port, sends datagrams from
 * its own sockets, and waits on an InputProbe whose callback records every datagram with its
 * sender under a Watched lock. The tests cover the sender reported for each datagram, the dropping
 * of a datagram larger than the buffer, what Start does while running or on a held port or a bad
 * address, Stop called from the test thread or from the callback, and Stop waking a receiver that
 * waits half an hour between looks at its flag.
 */
#include "platform/net/udp_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/tests/net_test_support.h"

namespace {

using platform::CQmUdpInput;
using platform::Ipv4Endpoint;
using namespace platform::testing;

// One datagram as the probe records it: the bytes are copied, because the pointer the callback
// receives is valid only during the call.
struct Datagram {
    std::string bytes;
    std::uint32_t address;
    int port;
};

// Passed to Start as the user pointer. got is written on the receive thread and read on the test
// thread.
struct InputProbe {
    Watched<std::vector<Datagram>> got;
    // When set, the callback calls Stop from the receive thread, where Stop only sets the flag and
    // returns.
    bool stopOnDatagram = false;

    static void OnDatagram(void* user, CQmUdpInput* input, const std::uint8_t* bytes, int count,
                           const Ipv4Endpoint& sender) {
        auto* probe = static_cast<InputProbe*>(user);
        probe->got.Update([&](std::vector<Datagram>& v) {
            // A count of 0 gives an empty string, so a 0-byte datagram is recorded rather than
            // skipped.
            v.push_back({std::string(reinterpret_cast<const char*>(bytes), count), sender.address, sender.port});
        });
        // Joining here would mean the receive thread joining itself, so the destructor or a later
        // Stop from another thread does the join.
        if (probe->stopOnDatagram) input->Stop();
    }
};

void SendTo(int fd, int port, const std::string& bytes) {
    const sockaddr_in to = Loopback(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

TEST(CQmUdpInput, DeliversEachDatagramWithItsOwnSenderAlsoWhenEmpty) {
    InputProbe probe;
    // A pollUs of 50000 becomes 50 ms. The 8192-byte buffer exactly fits the largest datagram sent
    // below, which is therefore delivered.
    CQmUdpInput input(50000, 8192);
    ASSERT_EQ(input.Start(0, InputProbe::OnDatagram, &probe, "127.0.0.1"), 1);
    const int port = input.LocalPort();
    ASSERT_GT(port, 0);
    const int a = UdpSocket();
    const int b = UdpSocket();
    // Interleaved senders: each datagram must carry its own, not the last one's.
    const std::vector<std::pair<int, std::string>> sent = {
        {a, "first"}, {b, "second"}, {a, ""}, {b, std::string(8192, 'z')}, {a, "last"}};
    // Sent in this order and compared by index below.
    for (const auto& [fd, bytes] : sent) SendTo(fd, port, bytes);
    // All five datagrams must arrive, including the empty third one.
    ASSERT_TRUE(probe.got.WaitFor([&](const auto& v) { return v.size() == sent.size(); }));
    const auto got = probe.got.Get();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(got[i].bytes, sent[i].second) << i;
        EXPECT_EQ(got[i].port, PortOf(sent[i].first)) << i;
        EXPECT_EQ(platform::Ipv4Text(got[i].address), "127.0.0.1") << i;
    }
    input.Stop();
    EXPECT_FALSE(input.Running());
    close(a);
    close(b);
}

TEST(CQmUdpInput, DropsADatagramLargerThanItsBufferWhole) {
    TraceRecorder trace;
    InputProbe probe;
    // With a 100-byte buffer, 101 bytes is one too many and the datagram is dropped. 100 bytes
    // fits, because the drop test is n > bufferSize_.
    CQmUdpInput input(50000, 100);
    ASSERT_EQ(input.Start(0, InputProbe::OnDatagram, &probe, "127.0.0.1"), 1);
    const int fd = UdpSocket();
    SendTo(fd, input.LocalPort(), std::string(101, 'o'));
    SendTo(fd, input.LocalPort(), std::string(100, 'k'));
    ASSERT_TRUE(probe.got.WaitFor([](const auto& v) { return !v.empty(); }));
    input.Stop();
    // The oversized datagram went first and was dropped, so only the second one was delivered.
    ASSERT_EQ(probe.got.Get().size(), 1u);
    EXPECT_EQ(probe.got.Get()[0].bytes, std::string(100, 'k'));
    // The trace comes from Receive's drop branch.
    EXPECT_TRUE(trace.Contains("dropped"));
    close(fd);
}

TEST(CQmUdpInput, StartWhileRunningEndsTheInputAndAHeldPortFails) {
    InputProbe probe;
    CQmUdpInput input(50000, 8192);
    ASSERT_EQ(input.Start(0, InputProbe::OnDatagram, &probe, "127.0.0.1"), 1);
    const int port = input.LocalPort();
    // Start on a running input requests the stop, joins the thread, and returns 0 without binding
    // anything.
    EXPECT_EQ(input.Start(port, InputProbe::OnDatagram, &probe, "127.0.0.1"), 0);
    EXPECT_FALSE(input.Running());

    // Held by another socket: the bind fails, the input stays closed.
    const int holder = UdpSocket();
    // The bind sets no SO_REUSEADDR, so a port held by another socket fails to bind.
    EXPECT_EQ(input.Start(PortOf(holder), InputProbe::OnDatagram, &probe, "127.0.0.1"), 0);
    EXPECT_FALSE(input.Running());
    // ParseDottedQuad refuses this text, so no bind is tried and 0 is returned.
    EXPECT_EQ(input.Start(0, InputProbe::OnDatagram, &probe, "127.0.0.x"), 0);
    // And a closed input starts again.
    ASSERT_EQ(input.Start(0, InputProbe::OnDatagram, &probe, "127.0.0.1"), 1);
    // The holder socket serves as an ordinary sender to the newly bound port.
    SendTo(holder, input.LocalPort(), "again");
    EXPECT_TRUE(probe.got.WaitFor([](const auto& v) { return v.size() == 1; }));
    close(holder);
}

TEST(CQmUdpInput, StopReturnsWithTheThreadEndedFromAnyThread) {
    // The first round stops from the test thread, the second from inside the callback.
    for (const bool fromCallback : {false, true}) {
        InputProbe probe;
        probe.stopOnDatagram = fromCallback;
        {
            CQmUdpInput input(50000, 8192);
            ASSERT_EQ(input.Start(0, InputProbe::OnDatagram, &probe, "127.0.0.1"), 1);
            if (fromCallback) {
                const int fd = UdpSocket();
                SendTo(fd, input.LocalPort(), "stop");
                EXPECT_TRUE(probe.got.WaitFor([](const auto& v) { return v.size() == 1; }));
                close(fd);
            } else {
                input.Stop();  // silent: no datagram ever came
                EXPECT_FALSE(input.Running());
                // receiver_ is no longer joinable, so Stop returns at once.
                input.Stop();  // twice is harmless
            }
        }  // the destructor joins what the callback only asked to end
        // The first round receives nothing, the second receives its one datagram.
        EXPECT_LE(probe.got.Get().size(), 1u);
    }
}

// A receiver may wait long between looks at its stop flag: Stop wakes it, and a restart
// after a Stop still receives (the wake is not left to end the next wait at once, forever).
TEST(CQmUdpInput, StopWakesAReceiverThatWouldWaitHalfAnHour) {
    InputProbe probe;
    // 1,800,000,000 µs still fits in an int. It is rounded up to 1,800,000 ms, so only the eventfd
    // wake can end the wait in time.
    CQmUdpInput input(1800 * 1000 * 1000, 8192);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(input.Start(0, InputProbe::OnDatagram, &probe, "127.0.0.1"), 1) << round;
        const int fd = UdpSocket();
        // The second round fails if Start left the previous round's stop flag or wake in place.
        SendTo(fd, input.LocalPort(), "round " + std::to_string(round));
        EXPECT_TRUE(probe.got.WaitFor([&](const auto& v) { return v.size() == static_cast<size_t>(round + 1); }));
        close(fd);
        input.Stop();  // returns only once the thread has ended
        EXPECT_FALSE(input.Running()) << round;
    }
}

}  // namespace
