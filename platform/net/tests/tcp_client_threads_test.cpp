#include "platform/net/tcp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>
#include <string>

#include "platform/net/tests/net_test_support.h"

namespace {

using platform::CQmTcpClient;
using namespace platform::testing;

struct ClientState {
    int closes = 0;
    std::string data;
};

// Records what the client's callbacks see; optionally disconnects from the data callback, or
// holds the receive thread there until the gate opens.
struct ClientProbe {
    Watched<ClientState> state;
    bool disconnectOnData = false;
    Watched<bool> dataGate;
    std::atomic<bool> holdData{false};

    static void OnClose(void* user, CQmTcpClient*) {
        static_cast<ClientProbe*>(user)->state.Update([](ClientState& s) { ++s.closes; });
    }
    static void OnData(void* user, CQmTcpClient* client, const std::uint8_t* bytes, int count) {
        auto* probe = static_cast<ClientProbe*>(user);
        probe->state.Update([&](ClientState& s) { s.data.append(reinterpret_cast<const char*>(bytes), count); });
        if (probe->holdData.load()) {
            EXPECT_TRUE(probe->dataGate.WaitFor([](bool open) { return open; }));
        }
        if (probe->disconnectOnData) client->Disconnect();
    }
    void Attach(CQmTcpClient& client) { client.SetCallbacks(this, OnClose, OnData); }
};

TEST(CQmTcpClient, ConnectsExchangesBytesAndKeepsItsConnectionOnASecondConnect) {
    const int listener = Listener();
    const int port = PortOf(listener);
    ClientProbe probe;
    CQmTcpClient client;
    probe.Attach(client);
    ASSERT_EQ(client.ConnectTo("127.0.0.1", port, 5), 1);
    const int peer = AcceptOne(listener);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(client.GetPeerAddress(), "127.0.0.1");
    EXPECT_EQ(client.GetPeerPort(), port);

    EXPECT_EQ(client.ConnectTo("127.0.0.1", port, 5), 0);
    EXPECT_TRUE(client.Connected());

    EXPECT_EQ(client.Send("hello", 5), 1);
    EXPECT_EQ(ReadBytes(peer, 5), "hello");
    const std::string big(3000, 'x');  // more than one receive of 512 bytes
    ASSERT_EQ(send(peer, big.data(), big.size(), MSG_NOSIGNAL), static_cast<ssize_t>(big.size()));
    EXPECT_TRUE(probe.state.WaitFor([&](const ClientState& s) { return s.data.size() == big.size(); }));
    EXPECT_EQ(probe.state.Get().data, big);

    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(probe.state.Get().closes, 1);
    EXPECT_EQ(client.GetPeerPort(), port);  // kept after the close
    EXPECT_TRUE(PeerEnds(peer));
    close(peer);
    close(listener);
}

// Every way a connection ends gives exactly one close callback, and the socket is gone.
TEST(CQmTcpClient, EveryEndOfAConnectionCallsOnCloseOnce) {
    enum class End { PeerCloses, PeerResets, DisconnectFromOtherThread, DisconnectFromOwnCallback, Destroyed };
    for (const End end : {End::PeerCloses, End::PeerResets, End::DisconnectFromOtherThread,
                          End::DisconnectFromOwnCallback, End::Destroyed}) {
        SCOPED_TRACE(static_cast<int>(end));
        TraceRecorder trace;
        const int listener = Listener();
        ClientProbe probe;
        probe.disconnectOnData = end == End::DisconnectFromOwnCallback;
        auto client = std::make_unique<CQmTcpClient>();
        probe.Attach(*client);
        ASSERT_EQ(client->ConnectTo("127.0.0.1", PortOf(listener), 5), 1);
        const int peer = AcceptOne(listener);
        ASSERT_GE(peer, 0);
        switch (end) {
            case End::PeerCloses:
                close(peer);
                break;
            case End::PeerResets:
                ResetAndClose(peer);
                break;
            case End::DisconnectFromOtherThread:
                client->Disconnect();  // the peer stays silent
                break;
            case End::DisconnectFromOwnCallback:
                send(peer, "x", 1, MSG_NOSIGNAL);
                break;
            case End::Destroyed:
                client.reset();
                break;
        }
        EXPECT_TRUE(probe.state.WaitFor([](const ClientState& s) { return s.closes >= 1; }));
        client.reset();  // joins whatever is left
        EXPECT_EQ(probe.state.Get().closes, 1);
        EXPECT_TRUE(trace.Contains("CQmTcpClient: Connection with [127.0.0.1:"));
        if (end == End::PeerResets) {
            EXPECT_TRUE(trace.Contains("Connection closed by remote host"));
        }
        if (end != End::PeerCloses && end != End::PeerResets) close(peer);
        close(listener);
    }
}

TEST(CQmTcpClient, AFailedConnectReturnsZeroAndLeavesNoSocket) {
    // A port that was free a moment ago: nothing listens there.
    const int probeFd = Listener();
    const int deadPort = PortOf(probeFd);
    close(probeFd);
    struct Case {
        const char* host;
        int port;
    };
    const Case kCases[] = {
        {"127.0.0.1", deadPort},  // refused
        {"127.0.0.256", 8014},    // no address
        {"localhost", 8014},      // names are the caller's to resolve
        {nullptr, 8014},
        {"127.0.0.1", 70000},
    };
    TraceRecorder trace;
    const int before = OpenDescriptors();
    ClientProbe probe;
    CQmTcpClient client;
    probe.Attach(client);
    for (const Case& c : kCases) {
        EXPECT_EQ(client.ConnectTo(c.host, c.port, 2), 0) << (c.host ? c.host : "null");
        EXPECT_FALSE(client.Connected());
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(probe.state.Get().closes, 0);
    EXPECT_EQ(client.Send("x", 1), 0);
    // The client can still connect afterwards.
    const int listener = Listener();
    EXPECT_EQ(client.ConnectTo("127.0.0.1", PortOf(listener), 5), 1);
    client.Disconnect();
    close(listener);
}

// Send to a peer that has gone returns 1 while the socket is open (the receive thread reports
// the close), and raises no SIGPIPE. The receive thread is held in the data callback, so that
// the socket stays open until the sends have met the reset: after a peer's reset the first
// send fails with ECONNRESET and every later one with EPIPE; a peer that closed in order
// answers the first send with a reset, after which sends fail with EPIPE. Once the thread
// goes on, a send gives 0 only when the socket is gone.
TEST(CQmTcpClient, SendToAPeerThatHasGoneReturnsOneAndLeavesTheProcessAlive) {
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "closed in order");
        const int listener = Listener();
        ClientProbe probe;
        probe.holdData = true;
        CQmTcpClient client;
        probe.Attach(client);
        ASSERT_EQ(client.ConnectTo("127.0.0.1", PortOf(listener), 5), 1);
        const int peer = AcceptOne(listener);
        ASSERT_GE(peer, 0);
        const int own = OtherEnd(peer);
        ASSERT_GE(own, 0);
        ASSERT_EQ(send(peer, "x", 1, MSG_NOSIGNAL), 1);
        ASSERT_TRUE(probe.state.WaitFor([](const ClientState& s) { return s.data == "x"; }));
        const std::string chunk(1000, 'y');
        const int size = static_cast<int>(chunk.size());
        if (reset) {
            ResetAndClose(peer);
        } else {
            close(peer);
            ASSERT_TRUE(WaitForTcpState(own, TCP_CLOSE_WAIT));
            EXPECT_EQ(client.Send(chunk.data(), size), 1);
        }
        ASSERT_TRUE(WaitForTcpState(own, TCP_CLOSE));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(client.Send(chunk.data(), size), 1) << i;
        EXPECT_TRUE(client.Connected());

        probe.dataGate.Update([](bool& open) { open = true; });
        for (int i = 0; i < 50 && client.Connected(); ++i) {
            const int r = client.Send(chunk.data(), size);
            EXPECT_TRUE(r == 1 || !client.Connected()) << r;
        }
        EXPECT_TRUE(probe.state.WaitFor([](const ClientState& s) { return s.closes == 1; }));
        close(listener);
    }
}

// A listener whose accept queue is full drops further connection requests, so the attempt
// gets no answer at all and only the time-out ends it.
TEST(CQmTcpClient, ConnectGivesUpAfterItsTimeOutWhenNoAnswerComes) {
    TraceRecorder trace;
    const int listener = Listener(0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const sockaddr_in a = Loopback(PortOf(listener));
        connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        fillers.push_back(fd);
    }
    const int before = OpenDescriptors();
    CQmTcpClient client;
    EXPECT_EQ(client.ConnectTo("127.0.0.1", PortOf(listener), 1), 0);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(trace.Contains("CQmTcpClient:ConnectTo: connect() timed out"));
    for (const int fd : fillers) close(fd);
    close(listener);
}

}  // namespace
