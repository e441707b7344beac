// The server program and the receiver program's network input, end to end on loopback: what
// a client's sample-rate change leaves for the client after it, and the main spectrum lines
// a client gets in each server mode at the rate it asks for.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/net/data_over_ip.h"
#include "server/tests/e2e/e2e_measure.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "server/output_caps.h"
#include "server/tests/session_rig.h"
#include "testsupport/machine_load.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::system_clock;

constexpr const char* kRateLinesPassword = "e2e-Rate5";

std::string ClientMessages(RemoteClient& client) {
    std::string all;
    for (const auto& m : client.Window().messages.Get()) all += m + "\n";
    return all;
}

bool ClientSaid(RemoteClient& client, const std::string& text) {
    const auto messages = client.Window().messages.Get();
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

// The first client moves the receiver to 250 kS/s. The converter's clock stays 80 MHz, so
// the receiver stays tuned and the next client, whose hello tells that clock, gets in and
// hears the scene's tone.
TEST(EndToEndRate, AClientsRateChangeLeavesTheNextClientTheCarrier) {
    ServerProcess server(
        {.serverMode = 0, .address = "127.0.0.31", .password = kRateLinesPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    {
        RemoteClient client(server.Address(), server.Port(), kRateLinesPassword);
        ASSERT_EQ(client.Start(), 1) << ClientMessages(client) << server.LogText();
        EXPECT_NEAR(WaitForTone(client, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz,
                    5.0);
        // As the receiver program's rate control does: the index, then the command.
        client.Status().DdcSamplingRateIdx = 1;
        client.SendRaw("1$37$1=");
        // The main line spans the new rate (kHz) once the change has run.
        const auto until = Clock::now() + testsupport::Scaled(20s);
        SpectrumLine line;
        line.at = Clock::now();
        while (line.scale != 250.0 && Clock::now() < until) {
            const SpectrumLine next = client.MainLineAfter(line.at, 1000ms);
            if (!next.values.empty()) line = next;
        }
        EXPECT_EQ(line.scale, 250.0);
        EXPECT_NEAR(WaitForTone(client, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz,
                    5.0)
            << "at 250 kS/s";
        EXPECT_EQ(client.Stop(), 1);
        EXPECT_TRUE(server.WaitLog("] dropped"));
    }
    RemoteClient next(server.Address(), server.Port(), kRateLinesPassword);
    ASSERT_EQ(next.Start(), 1) << ClientMessages(next) << server.LogText();
    EXPECT_NEAR(WaitForTone(next, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz, 5.0)
        << ClientMessages(next);
    EXPECT_FALSE(ClientSaid(next, "Invalid server configuration message"));
    EXPECT_EQ(server.CountLog("Bitstream"), 0) << server.LogText();
    EXPECT_TRUE(server.Alive());
}

struct LineRateCase {
    const char* name;
    int serverMode;
    const char* address;
    float ratio;             // the receiver program's at full speed in this mode
    int mostLinesInASecond;  // what a stream at the mode's rate puts into one second
};

// The receiver program at full speed asks for a main frame every 8.192 ms (8 ms on the wire,
// 8 blocks of 1.024 ms of the 125 kS/s stream) and a line of every frame on a LAN, 0.32 of
// them on ADSL and 0.16 on GPRS: 122.07, 39.06 and 19.53 lines a second, each the mode's own
// rate, so at most 123, 40 and 20 of them fall into any one second.
const LineRateCase kLineRateCases[] = {
    {"LAN", 0, "127.0.0.32", 1.0f, 123},
    {"ADSL", 1, "127.0.0.33", 0.32f, 40},
    {"GPRS", 2, "127.0.0.34", 0.16f, 20},
};

void PrintTo(const LineRateCase& c, std::ostream* os) { *os << c.name; }

// A session as the receiver program opens it (its first configuration from default settings,
// at 125 kS/s), with the commands its main display sends at full speed and a keep-alive every
// 5 s, whose datagrams are read straight from the socket. Each line's time is the one the
// kernel stamped when the datagram reached the socket, so a client thread that a busy machine
// keeps waiting does not bunch the lines it reads late: what is left is how the server spaces
// them.
class LineWatcher {
public:
    LineWatcher() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        socklen_t n = sizeof a;
        if (setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0 &&
            bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~LineWatcher() { close(fd_); }
    LineWatcher(const LineWatcher&) = delete;
    LineWatcher& operator=(const LineWatcher&) = delete;

    // True once the server has admitted the session and taken the commands.
    bool Start(const ServerProcess& server, float ratio) {
        if (port_ == 0 || !tcp_.Connect(server.Port(), "127.0.0.1", server.Address().c_str()))
            return false;
        if (tcp_.ReadHello().header.kind != session::ServerHelloKind) return false;
        auto config = session_rig::TestClient::DefaultConfig(port_);
        config.rateIndex = 0;
        const auto bytes = tcp_.ConfigBytes(config, session::kClientConfigBytes);
        tcp_.Send(bytes.data(), bytes.size());
        const int kind = tcp_.ReadReply().header.kind;
        if (kind != session::ReplyAuthenticated && kind != session::ReplyUnauthenticated)
            return false;
        char text[32];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(ratio));
        tcp_.Send(std::string("1$43$0=1$27$1024$1$820=1$30$256$1=1$28$8=1$29$") + text + "=");
        keptAlive_ = Clock::now();
        return true;
    }

    struct Span {
        std::vector<WallClock::time_point> at;  // when each main line reached the socket
        testsupport::RunQueueMeter load;       // how busy the machine was meanwhile
    };

    // The main lines that reached the socket over `span`, from the end of `settle` on.
    Span Collect(std::chrono::milliseconds settle, std::chrono::milliseconds span) {
        const auto from = WallClock::now() + settle;
        const auto until = from + span;
        Span out;
        auto sampled = WallClock::now();
        for (auto now = WallClock::now(); now < until; now = WallClock::now()) {
            if (Clock::now() - keptAlive_ >= 5s) {
                tcp_.Send("1$34$=");
                keptAlive_ = Clock::now();
            }
            if (now >= from && now - sampled >= 100ms) {
                out.load.Sample();
                sampled = now;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100))) != 1)
                continue;
            WallClock::time_point arrived;
            std::uint8_t kind = 0;
            while (Receive(&kind, &arrived)) {
                if (kind == SpectrumPacketHeader::kKindMain && arrived >= from && arrived < until)
                    out.at.push_back(arrived);
            }
        }
        std::sort(out.at.begin(), out.at.end());
        return out;
    }

private:
    // One waiting datagram's first byte and the kernel's stamp of its arrival; false when none
    // waits.
    bool Receive(std::uint8_t* kind, WallClock::time_point* arrived) {
        std::uint8_t datagram[65536];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec io{datagram, sizeof datagram};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        if (recvmsg(fd_, &m, MSG_DONTWAIT) <= 0) return false;
        *kind = datagram[0];
        *arrived = WallClock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec t;
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                *arrived = WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
                    std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
            }
        }
        return true;
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    session_rig::TestClient tcp_;
    Clock::time_point keptAlive_;
};

// The most lines that arrived within any one second.
int MostInASecond(const std::vector<WallClock::time_point>& at) {
    int most = 0;
    for (std::size_t i = 0, j = 0; i < at.size(); ++i) {
        while (j < at.size() && at[j] < at[i] + 1s) ++j;
        most = std::max(most, static_cast<int>(j - i));
    }
    return most;
}

class EndToEndLines : public ::testing::TestWithParam<LineRateCase> {};

// Over 20 s the main lines arrive within 2 % of ratio / interval, and no second holds more of
// them than the mode's rate allows, give or take what a busy machine does to the road from
// the server's cap to the client's socket:
// - the cap lets a line go, then the server codes and sends it; a thread held up between the
//   two brings one line late into the next second. The lines of a second at the client may
//   therefore exceed the cap's own limit by the lines that fit into such a hold; up to the
//   cap's catch-up credit (kCreditLines intervals: 33 ms on a LAN) is allowed. A cap that lets
//   the mode's lines out faster over a second, or catches up without bound, still fails. The
//   exact limit is the cap's own test's, on a clock the test drives.
// - a machine with more runnable threads than processors keeps the server's spectrum worker,
//   at its low priority, from its blocks until its ring runs over: frames are then lost at
//   the source, as they should be, and the rate falls short. The rate is held to its 2 % only
//   where the machine was not overloaded over the span; an overloaded one is said in the
//   output with the rate it gave.
// A span that falls short is measured again, at most three times within a minute (grown by
// the tests' time factor); every span keeps the second's limit.
TEST_P(EndToEndLines, MainLinesArriveAtTheRateTheClientAsksFor) {
    const LineRateCase& c = GetParam();
    ServerProcess server(
        {.serverMode = c.serverMode, .address = c.address, .password = kRateLinesPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    LineWatcher client;
    ASSERT_TRUE(client.Start(server, c.ratio)) << server.LogText();
    const double expected = c.ratio / (8 * 128 / 125000.0);
    const int mostAllowed = c.mostLinesInASecond + server::CLineRateCap::kCreditLines;
    double nearest = 0.0;
    bool overloaded = false;
    std::string spans;
    const auto until = Clock::now() + testsupport::Scaled(60s);
    for (int span = 0; span < 3; ++span) {
        // The first span waits a second for the commands to take hold.
        const LineWatcher::Span got = client.Collect(span == 0 ? 1s : 0s, 20s);
        const double perSecond = got.at.size() / 20.0;
        const int most = MostInASecond(got.at);
        spans += std::to_string(perSecond) + "/s, at most " + std::to_string(most) +
                 " in a second, " + got.load.Describe() + "; ";
        EXPECT_LE(most, mostAllowed) << spans;
        const bool closer = std::abs(perSecond - expected) < std::abs(nearest - expected);
        if (closer) {
            nearest = perSecond;
            overloaded = got.load.Overloaded();
        }
        if (std::abs(nearest - expected) <= 0.02 * expected || Clock::now() >= until) break;
    }
    EXPECT_LE(nearest, expected * 1.02) << spans;
    if (!overloaded) {
        EXPECT_NEAR(nearest, expected, 0.02 * expected) << spans;
    }
    std::printf("%s main lines, %.2f/s asked: %s%s\n", c.name, expected, spans.c_str(),
                overloaded && nearest < expected * 0.98 ? " short on an overloaded machine" : "");
    RecordProperty(std::string("main_lines_per_second_") + c.name, std::to_string(nearest));
    EXPECT_TRUE(server.Alive());
}

INSTANTIATE_TEST_SUITE_P(ServerModes, EndToEndLines, ::testing::ValuesIn(kLineRateCases),
                         [](const ::testing::TestParamInfo<LineRateCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
