#include "platform/net/udp_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tests/net_test_support.h"

namespace {

using platform::CQmUdpOutput;
using namespace platform::testing;

std::string ReceiveDatagram(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) != 1) return "?";
    char buffer[2048];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    return n < 0 ? "?" : std::string(buffer, static_cast<std::size_t>(n));
}

TEST(CQmUdpOutput, CountsEveryOfferedByteOnlyOnceInitialised) {
    const int receiver = UdpSocket();
    const std::string port = std::to_string(PortOf(receiver));
    CQmUdpOutput out;
    EXPECT_EQ(out.Send("early", 5), 0);
    EXPECT_EQ(out.TakeByteCount(), 0);

    ASSERT_EQ(out.Init("127.0.0.1", PortOf(receiver)), 1);
    EXPECT_EQ(out.Init(nullptr, 0), 1);  // already open: nothing changes
    EXPECT_EQ(out.Send("hello", 5), 1);
    EXPECT_EQ(ReceiveDatagram(receiver), "hello");
    EXPECT_EQ(out.Send("", 0), 1);
    EXPECT_EQ(ReceiveDatagram(receiver), "");
    EXPECT_EQ(out.TakeByteCount(), 5);
    EXPECT_EQ(out.TakeByteCount(), 0);

    EXPECT_EQ(out.Send("abc", 3), 1);
    EXPECT_EQ(out.SetDestination("127.0.0.1", PortOf(receiver)), 1);
    EXPECT_EQ(out.TakeByteCount(), 0);  // a new destination starts a new count

    // A destination that is no address is refused, and nothing leaves, but offers count.
    EXPECT_EQ(out.SetDestination("127.0.0", PortOf(receiver)), 0);
    EXPECT_EQ(out.Send("lost", 4), 0);
    EXPECT_EQ(out.TakeByteCount(), 4);
    CQmUdpOutput other;
    EXPECT_EQ(other.Init("nowhere", 1), 0);
    close(receiver);
}

// A peer that takes datagrams only from the address it connected to sees that one, whatever
// the route to it would choose (on loopback: 127.0.0.1).
TEST(CQmUdpOutput, SendsFromTheSourceAddressItIsGiven) {
    const int receiver = UdpSocket();
    CQmUdpOutput out;
    ASSERT_EQ(out.Init(nullptr, 0), 1);
    const auto senderOf = [&](const char* text) {
        EXPECT_EQ(out.Send(text, 4), 1);
        pollfd p{receiver, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) != 1) return std::string("?");
        char buffer[16];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        if (recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n) != 4) return std::string("?");
        return std::string(inet_ntoa(from.sin_addr));
    };
    ASSERT_EQ(out.SetDestination("127.0.0.1", PortOf(receiver), inet_addr("127.0.0.9")), 1);
    EXPECT_EQ(senderOf("one!"), "127.0.0.9");
    ASSERT_EQ(out.SetDestination("127.0.0.1", PortOf(receiver)), 1);
    EXPECT_EQ(senderOf("two!"), "127.0.0.1");
    close(receiver);
}

// The receiver never reads: its buffer fills and then the sender's. Every Send still returns
// at once (the test would hang otherwise), and every offer is counted.
TEST(CQmUdpOutput, NeverWaitsForAReceiverThatDoesNotRead) {
    const int receiver = UdpSocket();
    CQmUdpOutput out;
    ASSERT_EQ(out.Init("127.0.0.1", PortOf(receiver)), 1);
    const std::string datagram(1400, 'd');
    constexpr int kSends = 3000;  // about 4 MB, more than both socket buffers
    int sent = 0;
    for (int i = 0; i < kSends; ++i) sent += out.Send(datagram.data(), static_cast<int>(datagram.size()));
    EXPECT_EQ(out.TakeByteCount(), kSends * 1400);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(sent + out.TakeDropCount() <= kSends, true);
    close(receiver);
}

TEST(CQmUdpOutput, ThreeSendersAndADestinationSwapShareOneOutput) {
    const int a = UdpSocket();
    const int b = UdpSocket();
    CQmUdpOutput out;
    ASSERT_EQ(out.Init("127.0.0.1", PortOf(a)), 1);
    std::atomic<bool> done{false};
    std::atomic<long> offered{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&] {
            const std::string datagram(100, 's');
            for (int i = 0; i < 2000; ++i) {
                out.Send(datagram.data(), 100);
                offered += 100;
            }
        });
    }
    std::thread swapper([&] {
        for (int i = 0; i < 500 && !done; ++i) out.SetDestination("127.0.0.1", PortOf(i % 2 ? a : b));
    });
    for (auto& s : senders) s.join();
    done = true;
    swapper.join();
    EXPECT_EQ(offered.load(), 600000);
    EXPECT_LE(out.TakeByteCount(), 600000);
    close(a);
    close(b);
}

}  // namespace
