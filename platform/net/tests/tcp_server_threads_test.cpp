#include "platform/net/tcp_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/net/tests/net_test_support.h"

namespace {

using platform::CQmConnectionDescriptor;
using platform::CQmTcpServer;
using namespace platform::testing;

struct ServerState {
    int accepts = 0;
    int closes = 0;
    std::string data;
    std::vector<CQmConnectionDescriptor*> live;
    std::vector<int> closedPorts;  // the peer port each close callback saw on its way out
};

struct ServerProbe {
    Watched<ServerState> state;
    int verdict = 1;
    bool echo = false;
    Watched<bool> closeGate;  // with holdClose, close callbacks wait until it opens
    bool holdClose = false;
    Watched<bool> receiveGate;  // with holdReceive, receive callbacks wait until it opens
    std::atomic<bool> holdReceive{false};

    static int OnAccept(void* user, CQmConnectionDescriptor* d) {
        auto* p = static_cast<ServerProbe*>(user);
        p->state.Update([&](ServerState& s) {
            ++s.accepts;
            if (p->verdict == 1) s.live.push_back(d);
        });
        return p->verdict;
    }
    static void OnClose(void* user, CQmConnectionDescriptor* d) {
        auto* p = static_cast<ServerProbe*>(user);
        p->state.Update([&](ServerState& s) {
            ++s.closes;
            std::erase(s.live, d);
        });
        if (p->holdClose) {
            EXPECT_TRUE(p->closeGate.WaitFor([](bool open) { return open; }));
        }
        const int port = d->GetPort();
        p->state.Update([&](ServerState& s) { s.closedPorts.push_back(port); });
    }
    static void OnReceive(void* user, CQmConnectionDescriptor* d, const std::uint8_t* bytes, int count) {
        auto* p = static_cast<ServerProbe*>(user);
        p->state.Update([&](ServerState& s) { s.data.append(reinterpret_cast<const char*>(bytes), count); });
        if (p->holdReceive.load()) {
            EXPECT_TRUE(p->receiveGate.WaitFor([](bool open) { return open; }));
        }
        if (p->echo) d->Server()->Send(d, bytes, count);
    }
    void Attach(CQmTcpServer& server) { server.SetCallbacks(this, OnAccept, OnClose, OnReceive); }
};

TEST(CQmTcpServer, ServesAConnectionAndClosesItOnceWhenThePeerCloses) {
    ServerProbe probe;
    probe.echo = true;
    CQmTcpServer server;
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
    EXPECT_EQ(server.Start(0, "127.0.0.1"), 0);  // already started
    const int client = ConnectedTo(server.LocalPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.live.size() == 1; }));
    CQmConnectionDescriptor* d = probe.state.Get().live[0];
    EXPECT_EQ(d->GetAddressText(), "127.0.0.1");
    EXPECT_EQ(d->GetPort(), PortOf(client));

    const std::string message(2500, 'm');  // more than one receive of 1024 bytes
    send(client, message.data(), message.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadBytes(client, message.size()), message);
    EXPECT_EQ(probe.state.Get().data, message);

    close(client);
    EXPECT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closes == 1; }));
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_EQ(server.Pool().InUse(), 0);
    EXPECT_EQ(probe.state.Get().closes, 1);
}

TEST(CQmTcpServer, AThirdConnectionIsDroppedUnseenWhileTwoAreTaken) {
    TraceRecorder trace;
    ServerProbe probe;
    CQmTcpServer server;
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
    const int a = ConnectedTo(server.LocalPort());
    const int b = ConnectedTo(server.LocalPort());
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.accepts == 2; }));
    const int c = ConnectedTo(server.LocalPort());
    ASSERT_GE(c, 0);
    EXPECT_TRUE(PeerEnds(c));  // reset at once, nothing sent
    EXPECT_TRUE(trace.Contains("Connection limit reached"));
    EXPECT_EQ(probe.state.Get().accepts, 2);
    EXPECT_EQ(probe.state.Get().closes, 0);
    server.Stop();
    EXPECT_EQ(probe.state.Get().closes, 2);
    for (const int fd : {a, b, c}) close(fd);
}

// One address reconnecting cannot hold both records: while its connection is pending, its
// next connect is closed unseen, and another address still gets in. Settled, the connection
// lets its address connect again; so does its end.
TEST(CQmTcpServer, WithOnePendingConnectionPerAddressASecondFromItIsDroppedUnseen) {
    TraceRecorder trace;
    ServerProbe probe;
    CQmTcpServer server;
    server.SetOnePendingPerAddress(true);
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, nullptr), 1);
    const int port = server.LocalPort();
    const auto accepts = [&](int n) {
        return probe.state.WaitFor([n](const ServerState& s) { return s.accepts == n; });
    };
    const int first = ConnectedFrom("127.0.0.2", port);
    ASSERT_TRUE(accepts(1));
    const int again = ConnectedFrom("127.0.0.2", port);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(PeerEnds(again));
    EXPECT_TRUE(trace.Contains("its address has one pending"));
    const int other = ConnectedFrom("127.0.0.3", port);
    ASSERT_TRUE(accepts(2));
    EXPECT_EQ(probe.state.Get().live.size(), 2u);

    close(other);
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closes == 1; }));
    server.Settle(probe.state.Get().live.front());
    const int settledAgain = ConnectedFrom("127.0.0.2", port);
    ASSERT_TRUE(accepts(3));
    close(first);
    close(settledAgain);
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closes == 3; }));
    const int afterEnd = ConnectedFrom("127.0.0.2", port);
    ASSERT_TRUE(accepts(4));
    // A client that hangs up and connects again at once finds its old connection dropped:
    // the accept thread waits for that. Not when a callback holds the old one's receive
    // thread past the wait: then the new connect is closed unanswered as well.
    probe.holdReceive = true;
    send(afterEnd, "x", 1, MSG_NOSIGNAL);
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.data == "x"; }));
    close(afterEnd);
    const int whileHeld = ConnectedFrom("127.0.0.2", port);
    EXPECT_TRUE(PeerEnds(whileHeld));
    EXPECT_EQ(probe.state.Get().accepts, 4);
    probe.receiveGate.Update([](bool& open) { open = true; });
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closes == 4; }));
    probe.holdReceive = false;
    for (int k = 0; k < 20; ++k) {
        const int hungUp = ConnectedFrom("127.0.0.2", port);
        ASSERT_TRUE(accepts(5 + 2 * k));
        close(hungUp);
        const int atOnce = ConnectedFrom("127.0.0.2", port);
        ASSERT_TRUE(accepts(6 + 2 * k)) << k;
        close(atOnce);
        ASSERT_TRUE(
            probe.state.WaitFor([k](const ServerState& s) { return s.closes == 6 + 2 * k; }));
    }
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_EQ(server.Pool().InUse(), 0);
    close(whileHeld);
    close(again);
}

// A client that reconnects at once after a drop finds room, even while the close callback of
// the dropped connection is still running; that callback keeps seeing its own peer.
TEST(CQmTcpServer, AReconnectRightAfterADropIsServedWhileTheCloseCallbackRuns) {
    ServerProbe probe;
    probe.echo = true;
    probe.holdClose = true;
    CQmTcpServer server;
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
    const int a = ConnectedTo(server.LocalPort());
    const int b = ConnectedTo(server.LocalPort());
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.live.size() == 2; }));
    const int droppedPort = PortOf(a);
    close(a);
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closes == 1; }));
    const int c = ConnectedTo(server.LocalPort());
    ASSERT_GE(c, 0);
    send(c, "x", 1, MSG_NOSIGNAL);
    EXPECT_EQ(ReadBytes(c, 1), "x");  // served, not closed for a full pool
    EXPECT_EQ(probe.state.Get().accepts, 3);
    probe.closeGate.Update([](bool& open) { open = true; });
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closedPorts.size() == 1; }));
    EXPECT_EQ(probe.state.Get().closedPorts[0], droppedPort);
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_EQ(server.Pool().InUse(), 0);
    EXPECT_EQ(probe.state.Get().closes, 3);
    for (const int fd : {b, c}) close(fd);
}

// Connections dropped while their close callbacks run hold their records: with every spare
// record held so, one live connection still leaves room for a second, which waits for a
// record instead of being turned away as from a full pool.
TEST(CQmTcpServer, AConnectWhileClosingConnectionsHoldEveryFreeRecordIsServedOnceOneIsFreed) {
    TraceRecorder trace;
    ServerProbe probe;
    probe.echo = true;
    probe.holdClose = true;
    CQmTcpServer server;
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
    const int port = server.LocalPort();
    const int stays = ConnectedTo(port);
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.accepts == 1; }));
    // Each of these is served, then dropped and held by its close callback.
    const int held = server.Pool().Records() - 1;
    for (int k = 1; k <= held; ++k) {
        const int passing = ConnectedTo(port);
        ASSERT_TRUE(probe.state.WaitFor([k](const ServerState& s) { return s.accepts == 1 + k; }));
        close(passing);
        ASSERT_TRUE(probe.state.WaitFor([k](const ServerState& s) { return s.closes == k; }));
    }
    EXPECT_EQ(server.Pool().InUse(), 1);
    const int late = ConnectedTo(port);
    ASSERT_GE(late, 0);
    ASSERT_TRUE(trace.WaitFor("waits for a closing connection's record"));
    probe.closeGate.Update([](bool& open) { open = true; });
    send(late, "x", 1, MSG_NOSIGNAL);
    EXPECT_EQ(ReadBytes(late, 1), "x");  // served, not closed for a full pool
    EXPECT_FALSE(trace.Contains("Connection limit reached"));
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_EQ(server.Pool().InUse(), 0);
    for (const int fd : {stays, late}) close(fd);
}

TEST(CQmTcpServer, APeerSeesTheCloseOnlyOnceTheCloseCallbackHasRun) {
    ServerProbe probe;
    probe.holdClose = true;
    CQmTcpServer server;
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
    const int a = ConnectedTo(server.LocalPort());
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.live.size() == 1; }));
    probe.state.Get().live.front()->RequestClose();
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closes == 1; }));
    pollfd p{a, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 200), 0) << "closed while the callback still runs";
    probe.closeGate.Update([](bool& open) { open = true; });
    EXPECT_TRUE(PeerEnds(a));
    EXPECT_EQ(server.Stop(), 1);
    close(a);
}

TEST(CQmTcpServer, ARefusedConnectionClosesWithoutReceiveThreadOrCloseCallback) {
    ServerProbe probe;
    probe.verdict = 0;
    CQmTcpServer server;
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
    const int client = ConnectedTo(server.LocalPort());
    ASSERT_GE(client, 0);
    EXPECT_TRUE(PeerEnds(client));
    server.Stop();
    EXPECT_EQ(server.Pool().InUse(), 0);
    EXPECT_EQ(probe.state.Get().accepts, 1);
    EXPECT_EQ(probe.state.Get().closes, 0);
    close(client);
}

// Listening on every address, the server knows which of its addresses each peer connected to.
TEST(CQmTcpServer, KnowsTheAddressEachPeerConnectedTo) {
    ServerProbe probe;
    CQmTcpServer server;
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, nullptr), 1);
    for (const char* address : {"127.0.0.1", "127.0.0.7"}) {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = Loopback(server.LocalPort());
        to.sin_addr.s_addr = inet_addr(address);
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.live.size() == 1; }));
        EXPECT_EQ(probe.state.Get().live.front()->GetLocalAddress(), inet_addr(address)) << address;
        close(client);
        ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.live.empty(); }));
    }
    server.Stop();
}

TEST(CQmTcpServer, RequestCloseEndsOneConnectionAndItsRecordReturnsToThePool) {
    ServerProbe probe;
    CQmTcpServer server;
    probe.Attach(server);
    ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
    const int client = ConnectedTo(server.LocalPort());
    ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.live.size() == 1; }));
    probe.state.Get().live[0]->RequestClose();
    EXPECT_TRUE(PeerEnds(client));
    EXPECT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closes == 1; }));
    // The record serves a new connection (its old thread is joined on the way).
    const int again = ConnectedTo(server.LocalPort());
    EXPECT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.live.size() == 1 && s.accepts == 2; }));
    server.Stop();
    EXPECT_EQ(probe.state.Get().closes, 2);
    close(client);
    close(again);
}

TEST(CQmTcpServer, StopJoinsEveryThreadAlsoWithSilentClientsAndBeforeStart) {
    ServerProbe probe;
    CQmTcpServer server;
    probe.Attach(server);
    EXPECT_EQ(server.Stop(), 1);  // never started
    for (int clients = 0; clients <= 2; ++clients) {
        ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
        std::vector<int> fds;
        for (int i = 0; i < clients; ++i) fds.push_back(ConnectedTo(server.LocalPort()));
        ASSERT_TRUE(probe.state.WaitFor([&](const ServerState& s) { return static_cast<int>(s.live.size()) == clients; }));
        EXPECT_EQ(server.Stop(), 1);
        EXPECT_FALSE(server.Running());
        EXPECT_EQ(server.Pool().InUse(), 0);
        EXPECT_TRUE(probe.state.Get().live.empty());
        for (const int fd : fds) {
            EXPECT_TRUE(PeerEnds(fd));
            close(fd);
        }
    }
}

// A port is in use when another socket listens on it, whatever SO_REUSEADDR says (the holder
// sets it too, as a second server would): the start fails with the system's EADDRINUSE. A
// socket merely bound to the port, not listening, does not hold it.
TEST(CQmTcpServer, StartFailsOnAPortInUseAndCanBeTriedAgain) {
    const int one = 1;
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in any = Loopback(0);
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(holder, 4), 0);
    CQmTcpServer server;
    EXPECT_EQ(server.Start(PortOf(holder), "127.0.0.1"), 0);
    EXPECT_EQ(server.StartError(), EADDRINUSE);
    EXPECT_FALSE(server.Running());
    // All addresses overlap the holder's one.
    EXPECT_EQ(server.Start(PortOf(holder), nullptr), 0);
    EXPECT_EQ(server.StartError(), EADDRINUSE);
    EXPECT_EQ(server.Start(0, "127.0.0.300"), 0);
    EXPECT_EQ(server.StartError(), EINVAL);
    close(holder);
    EXPECT_EQ(server.Start(0, "127.0.0.1"), 1);
    EXPECT_EQ(server.StartError(), 0);
    EXPECT_EQ(server.Start(0, "127.0.0.1"), 0);
    EXPECT_EQ(server.StartError(), EALREADY);
    EXPECT_EQ(server.Stop(), 1);

    const int bound = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(bound, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(bind(bound, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    EXPECT_EQ(server.Start(PortOf(bound), "127.0.0.1"), 1);
    EXPECT_EQ(server.StartError(), 0);
    close(bound);
    EXPECT_EQ(server.Stop(), 1);
}

// Send to a peer that has gone returns 1 while the connection's socket is open (its receive
// thread reports the close), and raises no SIGPIPE. The receive thread is held in the receive
// callback, so that the socket stays open until the sends have met the reset: after a peer's
// reset the first send fails with ECONNRESET and every later one with EPIPE; a peer that
// closed in order answers the first send with a reset, after which sends fail with EPIPE.
// Once the thread goes on, a send gives 0 only when the socket is gone.
TEST(CQmTcpServer, SendToAPeerThatHasGoneReturnsOneAndLeavesTheProcessAlive) {
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "closed in order");
        ServerProbe probe;
        probe.holdReceive = true;
        CQmTcpServer server;
        probe.Attach(server);
        ASSERT_EQ(server.Start(0, "127.0.0.1"), 1);
        const int client = ConnectedTo(server.LocalPort());
        ASSERT_GE(client, 0);
        ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.live.size() == 1; }));
        CQmConnectionDescriptor* d = probe.state.Get().live[0];
        const int own = d->Socket();
        ASSERT_GE(own, 0);
        ASSERT_EQ(send(client, "x", 1, MSG_NOSIGNAL), 1);
        ASSERT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.data == "x"; }));
        const std::string chunk(1000, 'q');
        const int size = static_cast<int>(chunk.size());
        if (reset) {
            ResetAndClose(client);
        } else {
            close(client);
            ASSERT_TRUE(WaitForTcpState(own, TCP_CLOSE_WAIT));
            EXPECT_EQ(server.Send(d, chunk.data(), size), 1);
        }
        ASSERT_TRUE(WaitForTcpState(own, TCP_CLOSE));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(server.Send(d, chunk.data(), size), 1) << i;
        EXPECT_EQ(d->Socket(), own);

        probe.receiveGate.Update([](bool& open) { open = true; });
        for (int i = 0; i < 50 && probe.state.Get().closes == 0; ++i) {
            const int r = server.Send(d, chunk.data(), size);
            EXPECT_TRUE(r == 1 || d->Socket() == -1) << r;
        }
        EXPECT_TRUE(probe.state.WaitFor([](const ServerState& s) { return s.closes == 1; }));
        server.Stop();
        EXPECT_EQ(server.Send(d, "x", 1), 0);  // the record is free
    }
}

}  // namespace
