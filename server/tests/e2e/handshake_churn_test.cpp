// One address that keeps connecting without ever finishing its hand-shake, against the server
// program on loopback: its peers reconnect in a loop (resetting after the hello, or sending a
// forged configuration), and the receiver program's network input on another address tries
// for its sessions meanwhile. The client's tries and its time to the sessions are recorded as
// test properties. A server whose hand-shake penalty is switched off shows what the penalty
// is for.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "server/tests/e2e/e2e_measure.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "server/tests/session_rig.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using session_rig::TestClient;

constexpr const char* kPassword = "Churn-pw7";
constexpr const char* kChurnAddress = "127.0.3.1";

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

enum class Churn {
    kResetAfterHello,  // reads the server's first word, then resets the connection
    kForgedConfig,     // answers the hello with a configuration whose stamp is not the hello's
    kHold,             // sends nothing after the hello, until the server drops it (10 s)
};

// Peers on one address reconnecting in a loop, each connect ending as its kind says.
class ChurnLoop {
public:
    ChurnLoop(const ServerProcess& server, int peers, Churn churn) {
        for (int i = 0; i < peers; ++i) {
            threads_.emplace_back([this, &server, churn] { Run(server, churn); });
        }
    }
    ~ChurnLoop() { Stop(); }
    void Stop() {
        stop_.store(true);
        for (auto& t : threads_) {
            if (t.joinable()) t.join();
        }
    }
    int Connects() const { return connects_.load(); }
    // Connects the server answered (a hello, or a refusal).
    int Answered() const { return answered_.load(); }

private:
    // Each peer's churn is bounded in time, so that a stop that never comes cannot hang the
    // test (a bound in connects would run out early: while one peer holds the address's
    // place, the others' connects are closed at once).
    static constexpr auto kLongest = std::chrono::seconds(120);

    void Run(const ServerProcess& server, Churn churn) {
        const auto until = Clock::now() + testsupport::Scaled(kLongest);
        while (!stop_.load() && Clock::now() < until) {
            TestClient peer;
            if (peer.Connect(server.Port(), kChurnAddress, server.Address().c_str())) {
                if (churn == Churn::kResetAfterHello) {
                    pollfd p{peer.fd(), POLLIN, 0};
                    ::poll(&p, 1, 1000);
                    std::uint8_t byte;
                    if (recv(peer.fd(), &byte, 1, MSG_PEEK) == 1) ++answered_;
                    const linger reset{1, 0};
                    setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                } else if (peer.ReadFirstKind() != session::ServerHelloKind) {
                    // Refused, or closed unanswered: hangs up and connects again at once.
                } else if (churn == Churn::kHold) {
                    ++answered_;
                    while (!stop_.load() && !peer.WaitClosed()) {
                    }
                } else {
                    ++answered_;
                    const auto bytes = peer.ConfigBytes(TestClient::DefaultConfig(),
                                                        session::kClientConfigBytes, true);
                    peer.Send(bytes.data(), bytes.size());
                    peer.ReadReply();
                }
            }
            ++connects_;
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> connects_{0};
    std::atomic<int> answered_{0};
    std::vector<std::thread> threads_;
};

struct ChurnCase {
    const char* name;
    Churn churn;
    const char* server;  // penalty on
    const char* failed;  // what the server logs when a churning hand-shake has failed
    int sessions;        // the client asks for, one after the other
};

// A refused configuration gives up the session's place at once, with the penalty or without
// it; the penalty keeps the address from taking it again straight away. A connection that
// sends nothing holds the place for its 10 s: the client asks once its penalty has begun.
const ChurnCase kChurns[] = {
    {"reset after the hello", Churn::kResetAfterHello, "127.0.0.140",
     "Connection to [127.0.3.1:", 5},
    {"forged configuration", Churn::kForgedConfig, "127.0.0.142", "Fake client msg received", 5},
    {"hold until dropped", Churn::kHold, "127.0.0.144", "No client configuration within 10 s", 1},
};

void PrintTo(const ChurnCase& c, std::ostream* os) { *os << c.name; }

constexpr int kPeers = 4;

// A server at `address` with four peers churning as the case says.
struct ChurningServer {
    ChurningServer(Churn churn, const char* address, bool penalty)
        : server({.serverMode = 0,
                  .address = address,
                  .password = kPassword,
                  .moreSettings = penalty ? "" : "ServerHandshakePenalty=0\n"}) {
        started = server.Start();
        if (started) loop = std::make_unique<ChurnLoop>(server, kPeers, churn);
    }
    ServerProcess server;
    bool started = false;
    std::unique_ptr<ChurnLoop> loop;
};

// One try of the receiver program's network input from 127.0.0.1: true when it got its
// session, which it then ends, waiting until the server has logged that end.
bool TryOnce(ServerProcess& server) {
    const int ended = server.CountLog("Connection to [127.0.0.1:");
    RemoteClient client(server.Address(), server.Port(), kPassword);
    if (client.Start() != 1) return false;
    client.Stop();
    EXPECT_TRUE(server.WaitLog("Connection to [127.0.0.1:", ended + 1)) << server.LogText();
    return true;
}

class HandshakeChurn : public ::testing::TestWithParam<ChurnCase> {};

// With the penalty a churning address is refused at once after its failures and takes the
// session's place again only for its next hand-shake, once its penalty has run out: every
// session the client asks for meanwhile comes at its first or second try.
TEST_P(HandshakeChurn, AnotherAddressGetsItsSessionAtItsFirstOrSecondTry) {
    const ChurnCase& c = GetParam();
    ChurningServer s(c.churn, c.server, true);
    ASSERT_TRUE(s.started) << s.server.Failure();
    ASSERT_TRUE(s.server.WaitLog(c.failed, 1, 30s)) << s.server.LogText();
    EXPECT_TRUE(s.server.WaitLog("127.0.3.1 not finished: its connections are refused"));
    int mostTries = 0;
    double firstSeconds = -1.0;
    const auto from = Clock::now();
    for (int session = 0; session < c.sessions; ++session) {
        int tries = 1;
        while (!TryOnce(s.server) && tries < 10) ++tries;
        mostTries = std::max(mostTries, tries);
        if (session == 0) firstSeconds = SecondsSince(from);
    }
    RecordProperty("churn_connects", std::to_string(s.loop->Connects()));
    RecordProperty("churn_answered", std::to_string(s.loop->Answered()));
    RecordProperty("most_tries_per_session", std::to_string(mostTries));
    RecordProperty("first_session_seconds", std::to_string(firstSeconds));
    RecordProperty("sessions_seconds", std::to_string(SecondsSince(from)));
    EXPECT_LE(mostTries, 2);
    s.loop->Stop();
    EXPECT_TRUE(s.server.Alive());
}

// Without the penalty the address that holds the place for its 10 s takes it again the
// moment it is dropped: the client's tries after the first drop, where the penalty lets the
// client in above, find it held. (One may come in the moment between the drop and the next
// connect of the churn.)
TEST(HandshakeChurnWithoutPenalty, AnAddressHoldingThePlaceTakesItAgainAtOnce) {
    constexpr int kTries = 6;
    ChurningServer s(Churn::kHold, "127.0.0.146", false);
    ASSERT_TRUE(s.started) << s.server.Failure();
    ASSERT_TRUE(s.server.WaitLog("No client configuration within 10 s", 1, 30s))
        << s.server.LogText();
    int sessions = 0;
    for (int i = 0; i < kTries; ++i) sessions += TryOnce(s.server) ? 1 : 0;
    RecordProperty("sessions_of_6_tries", std::to_string(sessions));
    EXPECT_LE(sessions, 1);
    s.loop->Stop();
    EXPECT_EQ(s.server.CountLog("not finished: its connections are refused"), 0);
}

INSTANTIATE_TEST_SUITE_P(Churns, HandshakeChurn, ::testing::ValuesIn(kChurns),
                         [](const ::testing::TestParamInfo<ChurnCase>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             }
                             return name;
                         });

}  // namespace
}  // namespace e2e
