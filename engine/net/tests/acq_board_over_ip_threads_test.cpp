// The network input against a scripted server on loopback: how Start ends, Stop in every
// state, the audio that reaches the end of the remote chain, the datagrams it must refuse,
// and datagrams streaming while the user changes the chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/acq_board_over_ip.h"
#include "engine/net/adpcm_g727.h"
#include "engine/net/tests/net_input_rig.h"
#include "engine/net/tests/wavelet_records.h"
#include "platform/profile_store.h"
#include "platform/tests/config_home_fixture.h"

namespace {

using namespace netrig;
using namespace std::chrono_literals;

const std::string kFailed = "Connection to host failed";
const std::string kDisconnected = "Disconnected from remote host";

constexpr double kWireScale = 1.0 / 8192.0;

TEST(CAcqBoardOverIp, StartReportsEachWayASessionCanFail) {
    {  // The UDP port is held by another program: 0, and the network messages say so.
        Rig rig;
        const int fd = platform::testing::UdpSocket();
        rig.status.ClientPort = platform::testing::PortOf(fd);
        EXPECT_EQ(rig.input.Start("127.0.0.1"), 0);
        const std::string inUse =
            "The client UDP port " + std::to_string(rig.status.ClientPort) + " is already in use";
        EXPECT_EQ(rig.window.messages.Get(), std::vector<std::string>{inUse});
        EXPECT_EQ(rig.input.GetStartError(), inUse);
        close(fd);
    }
    {  // Nothing listens: refused.
        Rig rig;
        close(rig.listener);
        rig.listener = platform::testing::UdpSocket();  // keeps the destructor's close harmless
        EXPECT_EQ(rig.input.Start("127.0.0.1"), 0);
        EXPECT_EQ(rig.window.messages.Get(), std::vector<std::string>{kFailed});
        EXPECT_EQ(rig.input.IsRunning(), 0);
    }
    {  // A name, not an address: the caller resolves names.
        Rig rig;
        EXPECT_EQ(rig.input.Start("localhost"), 0);
    }
    {  // A silent server: the wait ends and the connection is dropped.
        Rig rig;
        rig.input.SetHandshakeWait(200ms);
        rig.server = std::thread([&] { rig.peer = platform::testing::AcceptOne(rig.listener); });
        EXPECT_EQ(rig.input.Start("127.0.0.1"), 0);
        rig.server.join();
        EXPECT_TRUE(platform::testing::PeerEnds(rig.peer));
        EXPECT_EQ(rig.input.IsRunning(), 0);
    }
    {  // A hello and then no reply.
        Rig rig;
        rig.input.SetHandshakeWait(200ms);
        EXPECT_EQ(rig.StartSession({}, 0), 0);
        EXPECT_TRUE(platform::testing::PeerEnds(rig.peer));
    }
    {  // A refusal.
        Rig rig;
        rig.server = std::thread([&] {
            rig.peer = platform::testing::AcceptOne(rig.listener);
            const Bytes busy = sessiontest::Message(session::ReplyRefused, 0);
            send(rig.peer, busy.data(), busy.size(), MSG_NOSIGNAL);
        });
        EXPECT_EQ(rig.input.Start("127.0.0.1"), 0);
        rig.server.join();
        EXPECT_TRUE(rig.window.HasMessage("Server is busy or IP blacklisted. Please retry later."));
        EXPECT_EQ(rig.input.IsRunning(), 0);
    }
    {  // Success.
        Rig rig;
        EXPECT_EQ(rig.StartSession(), 1);
        EXPECT_EQ(rig.input.IsRunning(), 1);
        EXPECT_TRUE(rig.window.HasMessage("Authenticated session accepted"));
        EXPECT_EQ(rig.window.log.Count("ApplyServerConfig"), 1);
        EXPECT_EQ(rig.input.Start("127.0.0.1"), 1) << "already running";
    }
}

// A connect reads the cipher pair from the settings file and changes nothing there: a file
// too large to read gives the default pair, as a missing one does, and stays where it is
// beside the temporary a killed save left (the next load and save deal with both).
TEST(CAcqBoardOverIp, AConnectOnlyReadsTheSettingsFile) {
    platform::testing::ScopedConfigHome home;
    Rig rig;
    {  // The ports and the timeout the rig set, past a load without a file.
        const int serverPort = rig.status.ServerLastPort, clientPort = rig.status.ClientPort;
        ASSERT_EQ(rig.status.Load("Tolvane V5", 1920, 1080), 0);
        rig.status.ServerLastPort = serverPort;
        rig.status.ClientPort = clientPort;
        rig.status.NetConnTimeOut = 2;
    }
    const std::filesystem::path file = home.Path() / CStatus::kCompanyKey / "Tolvane V5.ini";
    const std::filesystem::path temporary = file.parent_path() / ".Tolvane V5.ini.abcdef";
    // A pair that is no pair, which a connect that read the file would refuse.
    std::string text = "[" + std::string(CStatus::kSection) + "]\nCipherExponentE=1\n;";
    text.resize(static_cast<std::size_t>(platform::kMaxProfileBytes + 1), 'x');
    platform::testing::WriteFile(file, text);
    platform::testing::WriteFile(temporary, "x");
    const auto old = std::filesystem::file_time_type::clock::now() - 1h;
    std::filesystem::last_write_time(temporary, old);

    EXPECT_EQ(rig.StartSession(), 1) << ::testing::PrintToString(rig.window.messages.Get());
    EXPECT_TRUE(platform::testing::ReadFile(file) == text);  // 1 MiB not printed
    EXPECT_EQ(platform::testing::ReadFile(temporary), "x");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(rig.status.RefusedSettingsFile, "");
}

// A hostile server's hello: a converter LO or gain that no server of ours can be set to ends
// the session before anything of the hello is applied; the dialog's own limits still pass.
TEST(CAcqBoardOverIp, AHelloWithAConverterNoServerCanHaveEndsTheConnection) {
    struct Case {
        const char* name;
        std::int32_t loHz;
        std::int32_t gainMilliDb;
        bool runs;
    };
    const Case cases[] = {
        {"LO 2147.483647 MHz", INT32_MAX, -2500, false},
        {"LO 960.000001 MHz above the signal", -960000001, 0, false},
        {"gain -2147483.648 dB", 100000000, INT32_MIN, false},
        {"gain 80.001 dB", 0, 80001, false},
        {"LO 960 MHz above the signal, gain 80 dB", -960000000, 80000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int result =
            rig.StartSession({.converterLoHz = c.loHz, .converterGainMilliDb = c.gainMilliDb});
        EXPECT_EQ(result, c.runs ? 1 : 0);
        EXPECT_EQ(rig.input.IsRunning(), c.runs ? 1 : 0);
        EXPECT_EQ(rig.window.log.Count("ApplyServerConfig"), c.runs ? 1 : 0);
        if (c.runs) continue;
        EXPECT_TRUE(rig.window.HasMessage(kDisconnected));
        EXPECT_EQ(rig.window.messages.Get(),
                  (std::vector<std::string>{"Invalid server configuration message",
                                            "Please update your client software",
                                            "Disconnecting from remote host", kDisconnected}));
        EXPECT_EQ(rig.status.ReceiverSerial.load(), 0) << "nothing of the hello is kept";
        EXPECT_TRUE(platform::testing::PeerEnds(rig.peer));
    }
}

TEST(CAcqBoardOverIp, StopEndsBothThreadsInEveryState) {
    {  // Never started.
        Rig rig;
        EXPECT_EQ(rig.input.Stop(), 1);
    }
    {  // Running: the connection and the UDP port are given back.
        Rig rig;
        ASSERT_EQ(rig.StartSession(), 1);
        const int port = rig.input.GetUdpPort();
        EXPECT_EQ(rig.input.Stop(), 1);
        EXPECT_EQ(rig.input.IsRunning(), 0);
        EXPECT_TRUE(platform::testing::PeerEnds(rig.peer));
        EXPECT_EQ(rig.window.disconnects.load(), 1);
        EXPECT_TRUE(rig.window.HasMessage(kDisconnected));
        platform::CQmUdpInput again(50000, 8192);
        EXPECT_EQ(again.Start(
                      port,
                      [](void*, platform::CQmUdpInput*, const std::uint8_t*, int,
                         const platform::Ipv4Endpoint&) {},
                      nullptr),
                  1);
        EXPECT_EQ(rig.input.Stop(), 1) << "a second stop has nothing to end";
    }
    {  // The server closed first.
        Rig rig;
        ASSERT_EQ(rig.StartSession(), 1);
        close(rig.peer);
        rig.peer = -1;
        EXPECT_TRUE(rig.window.HasMessage(kDisconnected));
        EXPECT_EQ(rig.input.Stop(), 1);
        EXPECT_EQ(rig.input.IsRunning(), 0);
        EXPECT_EQ(rig.window.disconnects.load(), 1);
    }
}

// One block of 512 frames for each coding; what the chain's end must give.
struct AudioCase {
    const char* name;
    int coding;
    int channels;
};

TEST(CAcqBoardOverIp, AudioComesOutOfTheChainDecodedAndScaled) {
    const AudioCase kCases[] = {
        {"PCM mono", AudioPacketHeader::kCodingPcm, 1},
        {"PCM I/Q", AudioPacketHeader::kCodingPcm, 2},
        {"ADPCM", AudioPacketHeader::kCodingAdpcm, 1},
    };
    for (const auto& c : kCases) {
        Rig rig;
        ASSERT_EQ(rig.StartSession(), 1) << c.name;
        rig.dsp.SetBandwidthIndex(0);  // LAN, class 0: no interpolation
        std::vector<int> values;
        std::vector<Vsp64fc> expected;
        CQmAdpcmG727Encoder encoder;
        CQmAdpcmG727Decoder reference;
        for (int k = 0; k < 512; ++k) {
            const int a = static_cast<int>(12000.0 * std::sin(0.05 * k));
            const int b = static_cast<int>(-9000.0 * std::cos(0.03 * k));
            if (c.coding == AudioPacketHeader::kCodingAdpcm) {
                const int code = encoder.Encode(static_cast<int16_t>(a));
                values.push_back(code);
                const double v = reference.Decode(static_cast<uint8_t>(code)) * kWireScale;
                expected.push_back({v, v});
            } else if (c.channels == 1) {
                values.push_back(a);
                expected.push_back({a * kWireScale, a * kWireScale});
            } else {
                values.push_back(a);
                values.push_back(b);
                expected.push_back({a * kWireScale, b * kWireScale});
            }
        }
        UdpSender server;
        server.SendTo(rig.input.GetUdpPort(), Audio(values, c.coding, c.channels, 0, 0, 37,
                                                    AudioPacketHeader::kFlagOverload));
        ASSERT_TRUE(rig.sink.WaitCount(512)) << c.name;
        const auto got = rig.Samples();
        ASSERT_EQ(got.size(), 512u) << c.name;
        for (int k = 0; k < 512; ++k) {
            ASSERT_EQ(got[k].re, expected[k].re) << c.name << " " << k;
            ASSERT_EQ(got[k].im, expected[k].im) << c.name << " " << k;
        }
        EXPECT_EQ(rig.input.GetLevel(), -37.0);
        EXPECT_EQ(rig.input.GetOverload(), 1);
        EXPECT_EQ(rig.input.GetDemodLock(), 0);
    }
}

struct RateCase {
    int serverMode;
    int bandwidthIndex;
    int switchA, switchB;
    int factor;  // output samples per input sample
};

TEST(CAcqBoardOverIp, ServerModeAndBandwidthPickTheInterpolatorPath) {
    const RateCase kCases[] = {
        {0, 0, 0, 0, 1}, {0, 2, 0, 0, 1}, {0, 3, 1, 0, 2}, {0, 6, 1, 0, 2},
        {1, 1, 1, 0, 2}, {1, 5, 1, 0, 2}, {2, 0, 1, 1, 4}, {2, 4, 1, 1, 4},
    };
    constexpr int kValue = 4096;  // 0.5 after scaling
    for (const auto& c : kCases) {
        Rig rig;
        rig.status.DemBwIdx[0] = c.bandwidthIndex;
        ASSERT_EQ(rig.StartSession({.serverMode = c.serverMode}), 1);
        rig.dsp.SetBandwidthIndex(c.bandwidthIndex);
        EXPECT_EQ(rig.dsp.GetSwitchA(), c.switchA);
        EXPECT_EQ(rig.dsp.GetSwitchB(), c.switchB);
        UdpSender server;
        const auto datagram = Audio(std::vector<int>(512, kValue), AudioPacketHeader::kCodingPcm, 1,
                                    0, c.bandwidthIndex);
        for (int k = 0; k < 4; ++k) server.SendTo(rig.input.GetUdpPort(), datagram);
        const std::size_t out = 2048u * static_cast<std::size_t>(c.factor);
        ASSERT_TRUE(rig.sink.WaitCount(out)) << c.serverMode << " " << c.bandwidthIndex;
        const auto got = rig.Samples();
        EXPECT_EQ(got.size(), out);
        EXPECT_DOUBLE_EQ(rig.sink.GetSampleRate(), rig.status.CurrentRateKsps * c.factor);
        // The half-band interpolators pass a constant at unit gain once their history filled.
        EXPECT_NEAR(got.back().re, 0.5, 1e-3) << c.serverMode << " " << c.bandwidthIndex;
    }
}

TEST(CAcqBoardOverIp, RefusesForgedAndMismatchedDatagrams) {
    // Declared first: it must outlive the UDP thread that calls the display.
    platform::testing::Watched<int> spectra;
    Rig rig;
    ASSERT_EQ(rig.StartSession(), 1);
    rig.dsp.SetBandwidthIndex(0);
    rig.dsp.SetMainFFTSize(1024, 1, 820);
    rig.dsp.SetMainSpectrumCallback(
        [](const double*, int32_t, double, void* user) {
            static_cast<platform::testing::Watched<int>*>(user)->Update([](int& n) { ++n; });
        },
        &spectra);
    const int port = rig.input.GetUdpPort();
    UdpSender server;                 // the server's stream, pinned by its first datagram
    UdpSender samePort("127.0.0.1");  // the server's address, another port
    UdpSender other("127.0.0.2");     // another address
    const auto good = Audio(std::vector<int>(512, 100), 0, 1, 0, 0, 40);
    const auto forged = Audio(std::vector<int>(512, 200), 0, 1, 0, 0, 99);
    Bytes unknown = good;
    unknown[0] = 7;
    Bytes malformed = Audio(std::vector<int>(512, 300), 0, 1, 0, 0, 99);
    malformed.pop_back();
    const auto otherMode = Audio(std::vector<int>(512, 400), 0, 1, 3, 0, 99);
    const auto otherBandwidth = Audio(std::vector<int>(512, 500), 0, 1, 0, 2, 99);
    const auto marker = Spectrum(1, testrecords::AllZeroRecord(822), 250.0f);

    other.SendTo(port, forged);  // before the pin: refused by address
    server.SendTo(port, good);
    ASSERT_TRUE(rig.sink.WaitCount(512));
    samePort.SendTo(port, forged);
    samePort.SendTo(port, marker);
    other.SendTo(port, forged);
    for (const Bytes* b :
         std::vector<const Bytes*>{&unknown, &malformed, &otherMode, &otherBandwidth}) {
        server.SendTo(port, *b);
    }
    server.SendTo(port, marker);
    ASSERT_TRUE(spectra.WaitFor([](int n) { return n >= 1; }));

    EXPECT_EQ(spectra.Get(), 1) << "the marker from another port was refused";
    const auto got = rig.Samples();
    ASSERT_EQ(got.size(), 512u);
    EXPECT_EQ(got.back().re, 100 * kWireScale);
    EXPECT_EQ(rig.input.GetLevel(), -40.0);
    const std::int64_t fromServer =
        static_cast<std::int64_t>(good.size() + unknown.size() + malformed.size() +
                                  otherMode.size() + otherBandwidth.size() + marker.size());
    EXPECT_EQ(rig.input.TakeByteCount(), fromServer);
    EXPECT_EQ(rig.input.TakeByteCount(), 0);
}

TEST(CAcqBoardOverIp, FrontEndOperationsSendBoardCommandsAndKeepTheirState) {
    Rig rig;
    rig.status.CenterFreq = 5000000;
    rig.input.SetPreselector(1);
    EXPECT_EQ(rig.input.GetPreselectorBand(), 4);
    EXPECT_EQ(rig.status.PreselectorBand, 4);
    rig.status.CenterFreq = 32000000;
    rig.input.SetPreselector(1);
    EXPECT_EQ(rig.input.GetPreselectorBand(), 10);
    EXPECT_EQ(rig.input.SetAttenuator(4), 0);
    EXPECT_EQ(rig.input.SetAttenuator(2), 1);
    EXPECT_EQ(rig.status.AttenuatorIdx, 2);
    EXPECT_EQ(rig.input.SetAdcClock(79999.5), 1);
    EXPECT_DOUBLE_EQ(rig.input.GetAdcClockKHz(), 79999.5);
    EXPECT_EQ(rig.input.SetAdcClock(-1.0), 0);
    EXPECT_EQ(rig.input.SetAdcClockHz(0), 0);
    EXPECT_DOUBLE_EQ(rig.input.GetAdcClockKHz(), 79999.5);
    rig.input.ResetAdcClock();
    EXPECT_DOUBLE_EQ(rig.input.GetAdcClockRatio(), 1.0);
    rig.status.ConverterOffset = 100000000;
    EXPECT_EQ(rig.input.IsFrequencyInRange(107000000), 1);
    EXPECT_EQ(rig.input.IsFrequencyInRange(7000000), 0);
    EXPECT_EQ(rig.input.ClampFrequency(7000000), 100000000);
    int low = -1, high = -1;
    EXPECT_EQ(rig.input.GetSpan(low, high), 80000000);
    EXPECT_EQ(low, 0);
}

TEST(CAcqBoardOverIp, StreamsWhileTheUserChangesBandwidthSizeAndZoom) {
    // Declared first: it must outlive the UDP thread that calls the display.
    platform::testing::Watched<int> spectra;
    Rig rig;
    ASSERT_EQ(rig.StartSession(), 1);
    rig.dsp.SetBandwidthIndex(0);
    rig.dsp.SetMainSpectrumCallback(
        [](const double*, int32_t, double, void* user) {
            static_cast<platform::testing::Watched<int>*>(user)->Update([](int& n) { ++n; });
        },
        &spectra);
    rig.dsp.SetMainFFTSize(1024, 1, 820);
    const int port = rig.input.GetUdpPort();
    std::thread stream([&] {
        UdpSender server;
        const auto audio = Audio(std::vector<int>(512, 1000), 0, 1, 0, 0);
        const auto line = Spectrum(1, testrecords::AllZeroRecord(822), 250.0f);
        for (int k = 0; k < 200; ++k) {
            server.SendTo(port, audio);
            server.SendTo(port, line);
        }
    });
    for (int k = 0; k < 200; ++k) {
        rig.dsp.SetBandwidthIndex(k % 7);
        rig.dsp.SetMainFFTSize(k % 2 == 0 ? 1024 : 2048, 1, 820);
        rig.dsp.SetMainSpectrumZoom(k % 3);
        rig.dsp.GetMainSpectrumInterval();
        rig.dsp.UpdateSMeter();
    }
    stream.join();
    rig.dsp.SetBandwidthIndex(0);
    rig.dsp.SetMainFFTSize(1024, 1, 820);
    rig.dsp.SetMainSpectrumZoom(0);
    // The last lines arrive after the last change: at least one reaches the display.
    UdpSender server;
    server.SendTo(port, Spectrum(1, testrecords::AllZeroRecord(822), 250.0f));
    EXPECT_TRUE(spectra.WaitFor([](int n) { return n >= 1; }));
    EXPECT_GT(rig.input.TakeByteCount(), 0);
}

}  // namespace
