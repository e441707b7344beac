// The server program under load and against hostile clients, on loopback: a second client, a
// reconnect storm, an idle connection, malformed hand-shakes and commands, while a session of
// the receiver program's network input streams. The message details are the unit tests'
// (server/tests/session_*_test.cpp); here the real program, with its threads, timers and log
// file, must keep serving. Every loop is bounded in count and time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/control/controller_tables.h"
#include "server/log_rate_limit.h"
#include "server/tests/e2e/e2e_measure.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "server/tests/session_rig.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using session_rig::TestClient;

// Distinctive, so that any trace of it in the log is found.
constexpr const char* kPassword = "Qx7-pw!Zz9";

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A server with a session of the receiver program's network input streaming the tone.
struct Streaming {
    explicit Streaming(const char* address)
        : server({.serverMode = 0, .address = address, .password = kPassword}) {
        EXPECT_TRUE(server.Start()) << server.Failure();
        client = std::make_unique<RemoteClient>(server.Address(), server.Port(), kPassword);
        EXPECT_EQ(client->Start(), 1) << server.LogText();
        EXPECT_NEAR(WaitForTone(*client, RemoteClient::kToneHz).frequencyHz,
                    RemoteClient::kToneHz, 5.0);
    }
    ServerProcess server;
    std::unique_ptr<RemoteClient> client;
};

TEST(HostileClients, ASecondClientIsRefusedAtOnceAndClosedTwoSecondsLater) {
    Streaming s("127.0.0.21");
    ASSERT_TRUE(s.client->Running());
    const auto before = s.client->Sink().TotalSamples();
    TestClient second;
    const auto connected = Clock::now();
    ASSERT_TRUE(second.Connect(s.server.Port(), "127.0.0.1", s.server.Address().c_str()));
    // The slack past each time the server keeps grows with the tests' time factor.
    const double slack = testsupport::TimeScale();
    EXPECT_EQ(second.ReadFirstKind(), session::ReplyRefused);
    EXPECT_LT(SecondsSince(connected), 1.5 * slack) << "refused at once";
    EXPECT_TRUE(second.WaitClosed());
    const double closedAfter = SecondsSince(connected);
    EXPECT_GT(closedAfter, 1.5);
    EXPECT_LT(closedAfter, 2.0 + 2.0 * slack);
    EXPECT_TRUE(s.server.WaitLog("refused (client already connected)"));
    // The first kept streaming all along, and still does.
    EXPECT_GT(s.client->Sink().TotalSamples() - before, static_cast<std::int64_t>(31250));
    EXPECT_TRUE(s.client->Running());
    EXPECT_NEAR(WaitForTone(*s.client, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz,
                5.0);
}

// One storm connection from 127.0.0.2: true when the server answered it or closed it within
// the wait.
class StormConnection {
public:
    bool Open(const std::string& server, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, server.c_str(), &to.sin_addr);
        const int rc = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return rc == 0 || errno == EINPROGRESS;
    }
    // Something to read (the refusal) or the end of the connection.
    bool Answered() const {
        std::uint8_t byte;
        const ssize_t n = recv(fd_, &byte, 1, MSG_PEEK);
        return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // Sends one byte, as a client sends its hello at once. While the server's listen queue is
    // full its system answers a connect with a SYN cookie and drops the connect's last
    // handshake packet: the connect is established on this side only, and the server hears
    // of it, and takes it, only when something is sent.
    void Nudge() {
        const std::uint8_t byte = 0;
        (void)send(fd_, &byte, 1, MSG_NOSIGNAL);
        nudged_ = true;
    }
    bool Nudged() const { return nudged_; }
    int fd() const { return fd_; }
    ~StormConnection() {
        if (fd_ >= 0) close(fd_);
    }

private:
    int fd_ = -1;
    bool nudged_ = false;
};

// What one storm of connects measured: the streaming session's samples during the storm and
// in the nearer of the quiet intervals beside it, what the storm's connects got, and the log
// lines it added.
struct StormRound {
    int answered = 0;
    int failedToOpen = 0;
    int silent = 0;     // not answered until they sent a byte
    int stillOpen = 0;  // neither answered nor closed in the end
    std::int64_t storm = 0;
    std::int64_t quiet = 0;
    std::int64_t burst = 0;
    int linesGrown = 0;
    // How far the storm's count lies outside what the quiet count allows (0 or less: within).
    double Excess() const {
        return std::abs(static_cast<double>(storm - quiet)) -
               (0.05 * static_cast<double>(quiet) + static_cast<double>(burst));
    }
};

TEST(HostileClients, AReconnectStormLeavesTheStreamingSessionAlone) {
    constexpr int kConnects = 500;
    constexpr auto kStorm = 5000ms;
    // A machine busy with other work gives the server less time in one interval than in the
    // next, by as much as a third under a load of five times the processors: the storm comes
    // again, up to this many times, until one meets its quiet neighbour's count.
    constexpr int kMostStorms = 3;
    // A connect that finds the server's short listen queue full waits for TCP to try again
    // (after 1, 2, 4, 8 s): the storm's last ones may need that long to be answered.
    const auto answerWait = testsupport::Scaled(20000ms);
    Streaming s("127.0.0.22");
    ASSERT_TRUE(s.client->Running());

    // A quiet interval as long as the storm, before it and after it: a machine busy with
    // other work may slow the server down for a while, so the storm's count is compared with
    // the nearer of the two.
    const auto samplesBetween = [&](Clock::time_point from, Clock::time_point until) {
        return s.client->Sink().SamplesSince(from) - s.client->Sink().SamplesSince(until);
    };
    const auto stormOnce = [&] {
        StormRound r;
        const auto quietFrom = Clock::now();
        while (Clock::now() < quietFrom + kStorm) std::this_thread::sleep_for(50ms);
        const auto quietBefore = samplesBetween(quietFrom, quietFrom + kStorm);
        const int linesBefore = s.server.LogLines();

        // The storm: connects spread over its length; each is polled until answered or
        // closed.
        std::vector<std::unique_ptr<StormConnection>> open;
        const auto stormFrom = Clock::now();
        const auto poll = [&](int timeoutMs) {
            std::vector<pollfd> fds;
            for (const auto& c : open) fds.push_back({c->fd(), POLLIN, 0});
            if (fds.empty()) return;
            ::poll(fds.data(), fds.size(), timeoutMs);
            std::vector<std::unique_ptr<StormConnection>> still;
            for (std::size_t i = 0; i < open.size(); ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && open[i]->Answered()) {
                    ++r.answered;
                } else {
                    still.push_back(std::move(open[i]));
                }
            }
            open = std::move(still);
        };
        for (int i = 0; i < kConnects; ++i) {
            const auto due = stormFrom + kStorm * i / kConnects;
            while (Clock::now() < due) poll(1);
            auto c = std::make_unique<StormConnection>();
            if (c->Open(s.server.Address(), s.server.Port())) {
                open.push_back(std::move(c));
            } else {
                ++r.failedToOpen;
            }
        }
        const auto stormUntil = stormFrom + kStorm;
        while (Clock::now() < stormUntil) poll(10);
        r.storm = samplesBetween(stormFrom, stormUntil);
        const auto answerDeadline = Clock::now() + answerWait;
        while (!open.empty() && Clock::now() < answerDeadline) poll(100);
        // What is left has not reached the server (its listen queue is 4 long; see Nudge):
        // each sends a byte, as a client's hello, and must then be answered too. They send as
        // many at a time as the queue holds: a byte that finds it full is dropped, and TCP
        // sends it again only after a wait that doubles each time (0.2, 0.4, 0.8 ... s). The
        // wait ends when no connection has been answered for longer than TCP's first seven
        // tries take.
        r.silent = static_cast<int>(open.size());
        constexpr int kNudgedAtOnce = 4;
        const auto answerGap = testsupport::Scaled(30000ms);
        auto lastAnswer = Clock::now();
        while (!open.empty() && Clock::now() < lastAnswer + answerGap) {
            int nudged = 0;
            for (const auto& c : open) nudged += c->Nudged() ? 1 : 0;
            for (const auto& c : open) {
                if (nudged >= kNudgedAtOnce) break;
                if (!c->Nudged()) {
                    c->Nudge();
                    ++nudged;
                }
            }
            const int answeredBefore = r.answered;
            poll(100);
            if (r.answered > answeredBefore) lastAnswer = Clock::now();
        }
        r.stillOpen = static_cast<int>(open.size());
        const auto afterFrom = Clock::now();
        while (Clock::now() < afterFrom + kStorm) std::this_thread::sleep_for(50ms);
        const auto quietAfter = samplesBetween(afterFrom, afterFrom + kStorm);
        r.quiet = std::abs(r.storm - quietBefore) < std::abs(r.storm - quietAfter) ? quietBefore
                                                                                   : quietAfter;
        // Samples arrive in bursts: 1024 at this rate on an idle machine, and up to 8192
        // (about a twentieth of an interval) when a loaded machine runs the server late and
        // its sends bunch up. An interval's count may then be a burst more or less than the
        // next one's without any loss.
        r.burst = LargestBurst(s.client->Sink().ArrivalsSince(quietFrom));
        r.linesGrown = s.server.LogLines() - linesBefore;
        return r;
    };

    StormRound closest;
    for (int round = 0; round < kMostStorms; ++round) {
        SCOPED_TRACE(round);
        const StormRound r = stormOnce();
        const std::string n = std::to_string(round);
        RecordProperty("silent_until_sent_to_" + n, std::to_string(r.silent));
        RecordProperty("largest_burst_" + n, std::to_string(r.burst));
        RecordProperty("quiet_samples_" + n, std::to_string(r.quiet));
        RecordProperty("storm_samples_" + n, std::to_string(r.storm));
        RecordProperty("log_lines_grown_" + n, std::to_string(r.linesGrown));
        // Every storm's connects are answered, however busy the machine.
        EXPECT_EQ(r.failedToOpen, 0);
        EXPECT_EQ(r.answered, kConnects) << r.stillOpen << " connections neither answered nor "
                                         << "closed (" << r.silent << " silent until sent to)";
        ASSERT_GT(r.quiet, 0);
        // The peer's lines are limited to a burst and a count per window (two windows at most
        // meet the storm), besides a few lines of the server's own.
        EXPECT_LE(r.linesGrown, 2 * (server::CLogRateLimit::kBurstLines + 1) + 10);
        if (round == 0 || r.Excess() < closest.Excess()) closest = r;
        if (closest.Excess() <= 0.0) break;
    }
    EXPECT_NEAR(static_cast<double>(closest.storm), static_cast<double>(closest.quiet),
                0.05 * static_cast<double>(closest.quiet) + static_cast<double>(closest.burst));
    EXPECT_TRUE(s.client->Running());
    EXPECT_NEAR(WaitForTone(*s.client, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz,
                5.0);
}

// Peers on one address reconnecting in a loop, each waiting for the server's first word (or
// the close) before it hangs up and connects again.
class ReconnectLoop {
public:
    ReconnectLoop(const std::string& server, int port, int peers) {
        for (int i = 0; i < peers; ++i) {
            threads_.emplace_back([this, server, port] { Run(server, port); });
        }
    }
    ~ReconnectLoop() { Stop(); }
    void Stop() {
        stop_.store(true);
        for (auto& t : threads_) {
            if (t.joinable()) t.join();
        }
    }
    // True once the peers have made n connects between them.
    bool WaitConnects(int n, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> hold(lock_);
        return counted_.wait_for(hold, wait, [&] { return connects_ >= n; });
    }
    int Connects() {
        std::lock_guard<std::mutex> hold(lock_);
        return connects_;
    }

private:
    // Each peer's connects are bounded, so that a stop that never comes cannot hang the test.
    static constexpr int kMostConnects = 20000;

    void Run(const std::string& server, int port) {
        for (int i = 0; i < kMostConnects && !stop_.load(); ++i) {
            TestClient peer;
            if (peer.Connect(port, "127.0.0.2", server.c_str())) {
                pollfd p{peer.fd(), POLLIN, 0};
                ::poll(&p, 1, 1000);
            }
            std::lock_guard<std::mutex> hold(lock_);
            ++connects_;
            counted_.notify_all();
        }
    }

    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable counted_;
    int connects_ = 0;
    std::vector<std::thread> threads_;
};

// One address reconnecting as fast as it can once held both of the server's connection
// records, and every other client was closed unanswered. It may hold one record while its
// hand-shake is not done: another address is answered every time, by the hello or by the
// refusal of a busy server, and the receiver program's client gets its session.
TEST(HostileClients, PeersReconnectingFromOneAddressKeepNoOtherClientOut) {
    // Three peers and one client never fill the listen queue (4 long), which would leave the
    // client's connect waiting for TCP to try again.
    constexpr int kPeers = 3;
    constexpr int kTries = 32;
    constexpr int kSessionTries = 200;
    ServerProcess server({.serverMode = 0, .address = "127.0.0.25", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    ReconnectLoop loop(server.Address(), server.Port(), kPeers);
    ASSERT_TRUE(loop.WaitConnects(200, testsupport::Scaled(20000ms)));

    int hellos = 0;
    int refusals = 0;
    const auto triesFrom = Clock::now();
    for (int i = 0; i < kTries; ++i) {
        TestClient client;
        ASSERT_TRUE(client.Connect(server.Port(), "127.0.0.1", server.Address().c_str()));
        const int kind = client.ReadFirstKind();
        hellos += kind == session::ServerHelloKind ? 1 : 0;
        refusals += kind == session::ReplyRefused ? 1 : 0;
        // The next try comes once the server has let this connection go: its end closes
        // only after the connection stopped counting as live and as its address's pending
        // one. A try that found it still counted (a busy machine runs the server's receive
        // thread late) would be closed unseen, which says nothing of the peers.
        shutdown(client.fd(), SHUT_WR);
        ASSERT_TRUE(client.WaitClosed());
    }
    const double triesSeconds = SecondsSince(triesFrom);
    EXPECT_EQ(hellos + refusals, kTries) << hellos << " hellos, " << refusals << " refusals";

    // The receiver program's network input gets its session within a bounded number of tries:
    // each is admitted when no peer of the loop is at that moment (a tenth to a half of them).
    RemoteClient client(server.Address(), server.Port(), kPassword);
    int started = 0;
    int sessionTries = 0;
    const auto sessionFrom = Clock::now();
    const auto sessionDeadline = sessionFrom + testsupport::Scaled(60000ms);
    while (started != 1 && sessionTries < kSessionTries && Clock::now() < sessionDeadline) {
        ++sessionTries;
        started = client.Start();
    }
    EXPECT_EQ(started, 1) << server.LogText();
    const double sessionSeconds = SecondsSince(sessionFrom);
    const int connects = loop.Connects();
    loop.Stop();
    RecordProperty("loop_connects", std::to_string(connects));
    RecordProperty("hellos", std::to_string(hellos));
    RecordProperty("refusals", std::to_string(refusals));
    RecordProperty("tries_seconds", std::to_string(triesSeconds));
    RecordProperty("session_tries", std::to_string(sessionTries));
    RecordProperty("session_seconds", std::to_string(sessionSeconds));
    if (started == 1) {
        EXPECT_NEAR(WaitForTone(client, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz,
                    5.0);
    }
    EXPECT_TRUE(server.Alive());
}

TEST(HostileClients, AnIdleConnectionIsDroppedWithinTenSecondsAndTheNextClientGetsIn) {
    ServerProcess server({.serverMode = 1, .address = "127.0.0.23", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    // From an address of its own: the one it leaves unfinished is refused for a while.
    TestClient idle;
    const auto connected = Clock::now();
    ASSERT_TRUE(idle.Connect(server.Port(), "127.0.3.20", server.Address().c_str()));
    EXPECT_EQ(idle.ReadHello().header.kind, session::ServerHelloKind);
    // Waits past the 10 s (a single wait of the test client ends right at them).
    const double slack = testsupport::TimeScale();
    const auto closeDeadline = connected + 10s + testsupport::Scaled(5s);
    bool closed = false;
    while (!closed && Clock::now() < closeDeadline) {
        pollfd p{idle.fd(), POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1) continue;
        std::uint8_t byte;
        closed = recv(idle.fd(), &byte, 1, 0) <= 0;
    }
    EXPECT_TRUE(closed);
    const double closedAfter = SecondsSince(connected);
    EXPECT_GT(closedAfter, 9.0);
    EXPECT_LT(closedAfter, 10.0 + 1.5 * slack);
    EXPECT_TRUE(server.WaitLog("No client configuration within 10 s"));

    RemoteClient next(server.Address(), server.Port(), kPassword);
    ASSERT_EQ(next.Start(), 1) << server.LogText();
    EXPECT_NEAR(WaitForTone(next, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz, 5.0);
}

// A client that floods the server with 2300 bad commands in one send and leaves at once:
// every command is in the log, refused in a line of its own or in the count of the lines
// suppressed past the client's share, or counted as dropped (while the session ran or at its
// end), however many refused lines came before the count.
TEST(HostileClients, EveryCommandOfAFloodIsInTheLogAsRefusedOrDropped) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.26", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    TestClient client;
    ASSERT_TRUE(client.Connect(server.Port(), "127.0.0.1", server.Address().c_str()));
    ASSERT_EQ(client.ReadHello().header.kind, session::ServerHelloKind);
    auto config = TestClient::DefaultConfig();
    config.password = kPassword;
    const auto bytes = client.ConfigBytes(config, session::kClientConfigBytes);
    client.Send(bytes.data(), bytes.size());
    ASSERT_EQ(client.ReadReply().header.kind, session::ReplyAuthenticated) << server.LogText();
    constexpr int kSent = 2300;
    client.Send(std::string(kSent, '='));  // empty commands, each refused
    // The server reads every byte before the end of the stream.
    ASSERT_EQ(::shutdown(client.fd(), SHUT_WR), 0);
    EXPECT_TRUE(client.WaitClosed());
    ASSERT_TRUE(server.WaitLog("Connection to [127.0.0.1:")) << server.LogText();
    // The lines past the client's share are counted once its window of the log has passed.
    ASSERT_TRUE(server.WaitLog("lines suppressed (127.0.0.1)", 1, 30s)) << server.LogText();
    const std::string log = server.LogText();
    const std::regex suppressed(R"((\d+) lines? suppressed \(127\.0\.0\.1\))");
    const std::regex dropped(R"(WARNING! .*\b(\d+) (waiting )?commands? dropped)");
    int counted = server.CountLog("WARNING! unable to parse cmd []");
    for (const std::regex* count : {&suppressed, &dropped}) {
        for (auto m = std::sregex_iterator(log.begin(), log.end(), *count);
             m != std::sregex_iterator(); ++m)
            counted += std::stoi((*m)[1]);
    }
    EXPECT_EQ(counted, kSent) << log;
    EXPECT_GT(server.CountLog("WARNING! command backlog full, "), 0) << log;
}

// A hand-shake the server must not accept: the bytes a client sends after the hello.
struct HandshakeCase {
    const char* name;
    int sentBytes;     // of the configuration (zero-padded past its 248 bytes)
    int headerLength;  // its length field
    bool forged;       // the hello's stamp not echoed
    bool garbage;      // random bytes instead
};

const HandshakeCase kHandshakes[] = {
    {"garbage", 248, 248, false, true},
    {"forged stamp", 248, 248, true, false},
    {"header only", 14, 14, false, false},
    {"one byte short", 247, 248, false, false},
    {"legacy length, current size", 248, 232, false, false},
    {"one byte long", 249, 249, false, false},
    {"oversize", 4096, 4096, false, false},
};

// Commands one step outside what the server takes, and garbage.
const char* const kRefusedCommands[] = {
    "1$0$9", "1$0$-1", "1$1$7", "1$16$4", "1$16$101", "1$20$3", "1$37$5",
    "0$0$4", "0$4$71999999", "0$4$88000001", "1$27$1024$3$822", "1$30$128$1", "zzz",
};

TEST(HostileClients, HostileHandshakesAndCommandsLeaveTheSessionGoingAndThePasswordUnlogged) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.24", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();

    // Each from an address of its own: an address whose hand-shake failed is refused for a
    // while.
    std::mt19937 random(7);
    int n = 0;
    for (const HandshakeCase& c : kHandshakes) {
        SCOPED_TRACE(c.name);
        TestClient hostile;
        const std::string from = "127.0.3." + std::to_string(++n);
        ASSERT_TRUE(hostile.Connect(server.Port(), from.c_str(), server.Address().c_str()));
        ASSERT_EQ(hostile.ReadHello().header.kind, session::ServerHelloKind) << server.LogText();
        auto config = TestClient::DefaultConfig();
        config.password = kPassword;
        config.header.length = static_cast<std::uint16_t>(c.headerLength);
        auto bytes = hostile.ConfigBytes(config, c.sentBytes, c.forged);
        if (c.garbage) {
            for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        }
        hostile.Send(bytes.data(), bytes.size());
        const int kind = hostile.ReadReply().header.kind;
        EXPECT_TRUE(kind == 0 || kind == session::ReplyBadClient) << kind;
        EXPECT_TRUE(hostile.WaitClosed());
    }
    EXPECT_TRUE(server.WaitLog("Fake client msg received. Connection refused."));
    EXPECT_TRUE(server.WaitLog("Client configuration has invalid length"));
    EXPECT_EQ(server.CountLog("session accepted"), 0);

    // A session whose latitude fills its field, right before the password's.
    RemoteClient client(server.Address(), server.Port(), kPassword);
    client.Status().ClientLat = std::string(session::ClientConfig::kCoordinateBytes, 'N');
    ASSERT_EQ(client.Start(), 1) << server.LogText();
    EXPECT_TRUE(server.WaitLog("Authenticated session accepted"));
    EXPECT_TRUE(server.WaitLog("[Lat=" + std::string(session::ClientConfig::kCoordinateBytes, 'N') +
                               " Lon=9E]"));

    // Each refused command is logged and changes nothing; the session goes on. The log shows
    // the number of the object that refused it, or the whole text when it names no object.
    std::string stream;
    for (const char* command : kRefusedCommands) stream += std::string(command) + "=";
    client.SendRaw(stream);
    EXPECT_TRUE(server.WaitLog("WARNING! unable to parse cmd [1]", 9));
    EXPECT_TRUE(server.WaitLog("WARNING! unable to parse cmd [0]", 3));
    EXPECT_TRUE(server.WaitLog("WARNING! unable to parse cmd [zzz]"));
    // Over-long, and with bytes no command holds.
    client.SendRaw(std::string(70, 'c') + "=" + std::string("1$0\0\xff$3=", 8));
    EXPECT_TRUE(server.WaitLog("WARNING! cmd too long ["));
    // Over the budget: harmless commands queue behind one another; a retune behind them is
    // applied once their turn has passed.
    std::string burst;
    for (int i = 0; i < 150; ++i) burst += "1$21$" + std::to_string(-120 - i % 10) + "=";
    client.SendRaw(burst);
    client.Tune(RemoteClient::kUsbHz - 500);
    EXPECT_NEAR(WaitForTone(client, 1500.0).frequencyHz, 1500.0, 5.0);
    // Past the backlog commands are dropped; so are the user's while the backlog is full, and
    // a retune repeated after a while is applied.
    client.SendRaw(std::string(1000, '='));
    ToneReading tone;
    for (int attempt = 0; attempt < 10; ++attempt) {
        client.Tune(RemoteClient::kUsbHz);
        tone = WaitForTone(client, RemoteClient::kToneHz, 5.0, 4000ms);
        if (std::abs(tone.frequencyHz - RemoteClient::kToneHz) <= 5.0) break;
    }
    EXPECT_NEAR(tone.frequencyHz, RemoteClient::kToneHz, 5.0);
    EXPECT_TRUE(client.Running());
    // The flood's log lines are the client's: past its share they are counted, once the
    // log's window has passed.
    EXPECT_TRUE(server.WaitLog("lines suppressed (127.0.0.1)", 1, std::chrono::seconds(30)));
    EXPECT_EQ(server.CountLog("Connection to [127.0.0.1:"), 0);

    client.Stop();
    EXPECT_TRUE(server.WaitLog("Connection to [127.0.0.1:"));
    const std::string log = server.LogText();
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_TRUE(server.Alive());
}

}  // namespace
}  // namespace e2e
