// The server program and the receiver program's network input and remote controller, end to
// end on loopback: for each server mode, one program start with an authenticated and then an
// unauthenticated session, audio and spectra of the simulated scene arriving as they should,
// the client's commands acting at the server, and Stop leaving both sides idle.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "engine/control/controller_tables.h"
#include "server/tests/e2e/e2e_measure.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace ct = controllertables;

constexpr const char* kPassword = "e2e-Pa55";

struct ModeCase {
    const char* name;
    int serverMode;
    const char* address;  // the server's own loopback address
    double audioRateHz;   // what the server encodes in bandwidth class 0
};

const ModeCase kModes[] = {
    {"LAN", 0, "127.0.0.11", 31250.0},
    {"ADSL", 1, "127.0.0.12", 15625.0},
    {"GPRS", 2, "127.0.0.13", 7812.5},
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

bool HasMessage(RemoteClient& client, const std::string& text) {
    const auto messages = client.Window().messages.Get();
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

std::string Messages(RemoteClient& client) {
    std::string all;
    for (const auto& m : client.Window().messages.Get()) all += m + "\n";
    return all;
}

// Main line index of a frequency: the server sends the middle 822 bins of its 1024-point
// transform of the 125 kS/s input, which the client puts back at their own places.
double MainIndexOf(double hz, double centreHz) {
    return RemoteClient::kMainSize / 2 + (hz - centreHz) * RemoteClient::kMainSize / 125000.0;
}

// True when no datagram reaches `port` on 127.0.0.1 within the wait.
bool PortStaysQuiet(int port, std::chrono::milliseconds wait) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        ADD_FAILURE() << "the client's UDP port was not given back";
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    const bool quiet = poll(&p, 1, static_cast<int>(wait.count())) == 0;
    close(fd);
    return quiet;
}

class EndToEnd : public ::testing::TestWithParam<ModeCase> {};

TEST_P(EndToEnd, SessionsStreamTheSceneAndObeyTheClient) {
    const ModeCase& c = GetParam();
    ServerProcess server({.serverMode = c.serverMode, .address = c.address, .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();

    {  // An authenticated session.
        RemoteClient client(server.Address(), server.Port(), kPassword);
        ASSERT_EQ(client.Start(), 1) << Messages(client) << server.LogText();
        EXPECT_TRUE(HasMessage(client, "Connected to remote Tolvane V5 Server"));
        EXPECT_TRUE(HasMessage(client, "Loopback: Welcome to my Tolvane server"));
        EXPECT_TRUE(HasMessage(client, std::string("Loopback: Server is configured in ") + c.name +
                                           " mode"));
        EXPECT_TRUE(HasMessage(client, "Authenticated session accepted")) << Messages(client);
        EXPECT_EQ(client.Status().ServerMode.load(), c.serverMode);
        EXPECT_TRUE(server.WaitLog("Authenticated session accepted"));
        EXPECT_TRUE(server.WaitLog("V5 Client e2e is located in Loopback [Lat=45N Lon=9E]"));

        // Audio: the upper-sideband tone, 1 kHz above the tuned frequency.
        ToneReading tone = WaitForTone(client, RemoteClient::kToneHz);
        EXPECT_NEAR(tone.frequencyHz, RemoteClient::kToneHz, 5.0) << "sinad " << tone.sinadDb;
        // Every thread names itself; one that did not shows the program's name, as the first.
        const auto threads = server.ThreadNames();
        ASSERT_FALSE(threads.empty());
        EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), 1)
            << testing::PrintToString(threads);
        // The datagram rate: every datagram carries 512 frames, which the remote chain brings
        // to 31.25 kS/s.
        // A machine busy with other work may starve the server for a while, and the simulated
        // receiver then drops samples as a real one would: measurements are repeated until one
        // comes within 2 % or a minute (grown by the tests' time factor) has passed, and the
        // closest counts.
        const double interpolation = RemoteClient::kOutputRateHz / c.audioRateHz;
        const double expectedRate = c.audioRateHz / 512.0;
        double datagramsPerSecond = 0.0;
        const auto rateUntil = Clock::now() + testsupport::Scaled(60s);
        do {
            const double rate = SampleRateOver(client, 4000ms) / (512.0 * interpolation);
            if (std::abs(rate - expectedRate) < std::abs(datagramsPerSecond - expectedRate))
                datagramsPerSecond = rate;
        } while (std::abs(datagramsPerSecond - expectedRate) > 0.02 * expectedRate &&
                 Clock::now() < rateUntil);
        EXPECT_NEAR(datagramsPerSecond, expectedRate, 0.02 * expectedRate);
        RecordProperty(std::string("datagrams_per_second_") + c.name,
                       std::to_string(datagramsPerSecond));

        // Spectra: the main line peaks at the AM station and at the sideband tone, the passband
        // line at the tone.
        const SpectrumLine main = client.MainLineAfter(Clock::now());
        ASSERT_EQ(main.values.size(), static_cast<std::size_t>(RemoteClient::kMainSize));
        const double floor = Median(main.values, 101, 923);
        for (const double hz : {double(RemoteClient::kAmHz),
                                double(RemoteClient::kUsbHz + RemoteClient::kToneHz)}) {
            const double at = MainIndexOf(hz, RemoteClient::kUsbHz);
            const int peak = PeakIndex(main.values, static_cast<int>(at) - 8,
                                       static_cast<int>(at) + 9);
            EXPECT_NEAR(peak, at, 1.5) << hz;
            EXPECT_GT(main.values[static_cast<std::size_t>(peak)], floor + 20.0) << hz;
        }
        const SpectrumLine sec = client.SecLineAfter(Clock::now());
        ASSERT_EQ(sec.values.size(), static_cast<std::size_t>(RemoteClient::kSecSize));
        // The passband line spans the bandwidth class's rate (kHz) around the middle of the
        // upper sideband's passband, 1.5 kHz above the carrier.
        EXPECT_EQ(sec.scale, 62.5);
        const int secPeak = PeakIndex(sec.values, 25, 231);
        EXPECT_NEAR(secPeak, 128 + (RemoteClient::kToneHz - 1500.0) * 256 / 62500.0, 1.5);
        EXPECT_GT(sec.values[static_cast<std::size_t>(secPeak)], Median(sec.values, 25, 231) + 20.0);

        // Commands act: a retune moves the tone, ...
        client.Tune(RemoteClient::kUsbHz - 500);
        tone = WaitForTone(client, 1500.0);
        EXPECT_NEAR(tone.frequencyHz, 1500.0, 5.0) << "after the retune";
        // ... the lower sideband hears the line from above it (the client plays only audio
        // blocks that name the mode it chose) ...
        client.SetMode(ct::kModeLsb);
        client.Tune(RemoteClient::kUsbHz + RemoteClient::kToneHz + 1500);
        tone = WaitForTone(client, 1500.0);
        EXPECT_NEAR(tone.frequencyHz, 1500.0, 5.0) << "lower sideband";
        // ... and a bandwidth class narrows the passband line and keeps the tone (blocks of the
        // new class only).
        client.SetBandwidth(3);
        // Each line after the one before, until the new span shows or the wait runs out.
        const auto narrowUntil = Clock::now() + testsupport::Scaled(20s);
        SpectrumLine narrow;
        narrow.at = Clock::now();
        while (narrow.scale != 62.5 / 8 && Clock::now() < narrowUntil) {
            const SpectrumLine next = client.SecLineAfter(narrow.at, 1000ms);
            if (!next.values.empty()) narrow = next;
        }
        EXPECT_EQ(narrow.scale, 62.5 / 8);
        tone = WaitForTone(client, 1500.0);
        EXPECT_NEAR(tone.frequencyHz, 1500.0, 5.0) << "bandwidth class 3";

        // Stop: both sides idle.
        const int udpPort = client.Status().ClientPort;
        EXPECT_EQ(client.Stop(), 1);
        EXPECT_FALSE(client.Running());
        EXPECT_TRUE(HasMessage(client, "Disconnected from remote host"));
        EXPECT_TRUE(server.WaitLog("] dropped"));
        EXPECT_TRUE(PortStaysQuiet(udpPort, 1000ms));
    }
    {  // The next client gets in, without the password.
        RemoteClient client(server.Address(), server.Port(), "guess");
        ASSERT_EQ(client.Start(), 1) << Messages(client) << server.LogText();
        EXPECT_TRUE(HasMessage(client, "Unauthenticated session accepted")) << Messages(client);
        // The address starts with all of its 10 minutes (the authenticated session used none
        // of them). The server's 10-second tick charges a running session from its admission
        // on, and may fall between the admission and the reply, which then tells what is left.
        EXPECT_TRUE(server.WaitLog("can use all of the server timeout"));
        EXPECT_TRUE(HasMessage(client, "This session will expire in 10 min and 0 s.") ||
                    HasMessage(client, "This session will expire in 9 min and 50 s."))
            << Messages(client);
        const ToneReading tone = WaitForTone(client, RemoteClient::kToneHz);
        EXPECT_NEAR(tone.frequencyHz, RemoteClient::kToneHz, 5.0);
        EXPECT_TRUE(server.WaitLog("Unauthenticated session accepted"));
    }
    EXPECT_TRUE(server.Alive());
}

INSTANTIATE_TEST_SUITE_P(ServerModes, EndToEnd, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
