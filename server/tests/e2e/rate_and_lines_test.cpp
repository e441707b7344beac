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
#include <ostream>
#include <string>
#include <vector>

#include "engine/net/data_over_ip.h"
#include "server/tests/e2e/e2e_measure.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "server/tests/session_rig.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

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
// 5 s, whose datagrams are read straight from the socket: how the server spaces the lines,
// with nothing of a client's own work between their arrivals.
class LineWatcher {
public:
    LineWatcher() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        socklen_t n = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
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

    // When each main line arrived over `span`, from the end of `settle` on.
    std::vector<Clock::time_point> Collect(std::chrono::milliseconds settle,
                                           std::chrono::milliseconds span) {
        const auto from = Clock::now() + settle;
        const auto until = from + span;
        std::vector<Clock::time_point> at;
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            if (now - keptAlive_ >= 5s) {
                tcp_.Send("1$34$=");
                keptAlive_ = now;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100))) != 1)
                continue;
            std::uint8_t datagram[65536];
            while (recv(fd_, datagram, sizeof datagram, MSG_DONTWAIT) > 0) {
                const auto arrived = Clock::now();
                if (datagram[0] == SpectrumPacketHeader::kKindMain && arrived >= from &&
                    arrived < until)
                    at.push_back(arrived);
            }
        }
        return at;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    session_rig::TestClient tcp_;
    Clock::time_point keptAlive_;
};

// The most lines that arrived within any one second.
int MostInASecond(const std::vector<Clock::time_point>& at) {
    int most = 0;
    for (std::size_t i = 0, j = 0; i < at.size(); ++i) {
        while (j < at.size() && at[j] < at[i] + 1s) ++j;
        most = std::max(most, static_cast<int>(j - i));
    }
    return most;
}

class EndToEndLines : public ::testing::TestWithParam<LineRateCase> {};

// Over 20 s the main lines arrive within 2 % of ratio / interval, and no second holds more of
// them than the mode's rate allows (the server counts a line when it lets it go; a busy
// machine may hold one up on its way to the socket, into the next second, so one more is
// allowed at the client). A machine busy with other work may also hold the server's spectrum
// worker, at its low priority, until its ring of blocks runs over: frames are then lost at
// the source, as they should be. A span that falls short is measured again, at most three
// times within a minute (grown by the tests' time factor); every span keeps the second's
// limit.
TEST_P(EndToEndLines, MainLinesArriveAtTheRateTheClientAsksFor) {
    const LineRateCase& c = GetParam();
    ServerProcess server(
        {.serverMode = c.serverMode, .address = c.address, .password = kRateLinesPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    LineWatcher client;
    ASSERT_TRUE(client.Start(server, c.ratio)) << server.LogText();
    const double expected = c.ratio / (8 * 128 / 125000.0);
    double nearest = 0.0;
    std::string spans;
    const auto until = Clock::now() + testsupport::Scaled(60s);
    for (int span = 0; span < 3; ++span) {
        // The first span waits a second for the commands to take hold.
        const auto at = client.Collect(span == 0 ? 1s : 0s, 20s);
        const double perSecond = at.size() / 20.0;
        const int most = MostInASecond(at);
        spans +=
            std::to_string(perSecond) + "/s, at most " + std::to_string(most) + " in a second; ";
        if (std::abs(perSecond - expected) < std::abs(nearest - expected)) nearest = perSecond;
        EXPECT_LE(most, c.mostLinesInASecond + 1) << spans;
        if (std::abs(nearest - expected) <= 0.02 * expected || Clock::now() >= until) break;
    }
    EXPECT_NEAR(nearest, expected, 0.02 * expected) << spans;
    std::printf("%s main lines, %.2f/s asked: %s\n", c.name, expected, spans.c_str());
    RecordProperty(std::string("main_lines_per_second_") + c.name, std::to_string(nearest));
    EXPECT_TRUE(server.Alive());
}

INSTANTIATE_TEST_SUITE_P(ServerModes, EndToEndLines, ::testing::ValuesIn(kLineRateCases),
                         [](const ::testing::TestParamInfo<LineRateCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
