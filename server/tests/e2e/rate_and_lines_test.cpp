// The server program and the receiver program's network input, end to end on loopback: what
// a client's sample-rate change leaves for the client after it, and the main spectrum lines
// a client gets in each server mode at the rate it asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "server/tests/e2e/e2e_measure.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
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
    ServerProcess server({.serverMode = 0, .address = "127.0.0.31", .password = kRateLinesPassword});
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
    float ratio;  // what the receiver program asks for at its default waterfall speed
};

// The receiver program asks for a main frame every 8.192 ms (8 ms on the wire) and, at its
// default waterfall speed and video rate, a ratio of (127 + 1) / 256 x 0.8, times 0.32 on
// ADSL and 0.16 on GPRS.
const LineRateCase kLineRateCases[] = {
    {"LAN", 0, "127.0.0.32", 0.5f * 0.8f},
    {"ADSL", 1, "127.0.0.33", 0.5f * 0.8f * 0.32f},
    {"GPRS", 2, "127.0.0.34", 0.5f * 0.8f * 0.16f},
};

void PrintTo(const LineRateCase& c, std::ostream* os) { *os << c.name; }

// Main lines a second over `span`, from the first line after now to the last line of the
// span; 0 when too few came.
double MainLinesPerSecond(RemoteClient& client, std::chrono::milliseconds span) {
    const SpectrumLine first = client.MainLineAfter(Clock::now());
    if (first.values.empty()) return 0.0;
    while (Clock::now() < first.at + span) std::this_thread::sleep_for(50ms);
    const SpectrumLine last = client.MainLineAfter(first.at + span - 1ms);
    if (last.values.empty() || last.serial <= first.serial) return 0.0;
    return (last.serial - first.serial) / std::chrono::duration<double>(last.at - first.at).count();
}

class EndToEndLines : public ::testing::TestWithParam<LineRateCase> {};

// Lines a second = ratio / interval, the interval a whole number of 1.024 ms blocks of the
// 125 kS/s stream: 8 of them.
TEST_P(EndToEndLines, MainLinesArriveAtTheRateTheClientAsksFor) {
    const LineRateCase& c = GetParam();
    ServerProcess server({.serverMode = c.serverMode, .address = c.address,
                          .password = kRateLinesPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    RemoteClient client(server.Address(), server.Port(), kRateLinesPassword);
    ASSERT_EQ(client.Start(), 1) << ClientMessages(client) << server.LogText();
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%f", static_cast<double>(c.ratio));
    client.SendRaw(std::string("1$28$8=1$29$") + ratio + "=");
    const double expected = c.ratio / (8 * 128 / 125000.0);
    // A machine busy with other work may hold the spectrum workers back, at their low
    // priority, until their rings of blocks run over: they then lose frames, as they should,
    // and fewer lines arrive, never more. Measurements are repeated until one comes within 5 %
    // or a minute (grown by the tests' time factor) has passed; the closest may fall short by
    // a fifth (a floor applied twice, the fault this guards against, leaves a third of the
    // lines on ADSL and a sixth on GPRS), and none may exceed the rate.
    double measured = 0.0;
    double highest = 0.0;
    const auto until = Clock::now() + testsupport::Scaled(60s);
    do {
        const double m = MainLinesPerSecond(client, 4000ms);
        if (std::abs(m - expected) < std::abs(measured - expected)) measured = m;
        highest = std::max(highest, m);
    } while (std::abs(measured - expected) > 0.05 * expected && Clock::now() < until);
    EXPECT_LE(highest, 1.05 * expected);
    EXPECT_GE(measured, 0.8 * expected);
    RecordProperty(std::string("main_lines_per_second_") + c.name, std::to_string(measured));
    EXPECT_TRUE(server.Alive());
}

INSTANTIATE_TEST_SUITE_P(ServerModes, EndToEndLines, ::testing::ValuesIn(kLineRateCases),
                         [](const ::testing::TestParamInfo<LineRateCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
