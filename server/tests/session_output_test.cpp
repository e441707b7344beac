/*
 * Checks what a running session sends over UDP. Tones pushed through an OutputRig and spectrum
 * lines given to the static OnMainSpectrum and OnSecSpectrum callbacks reach a loopback client,
 * which tells them apart by KindOf: 0 is audio, 1 the main line and 2 the passband line. Line
 * builds a dB line with one known peak, and DecodeLine runs a datagram back through CDataFFTOverIp
 * and CQmWaveletCodec, so a test can tell which window of the line was sent from where the peak
 * lands. The loop clock is manual, so each test moves it with AdvanceMs before it waits on or
 * drains the client.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/net/cmd_limits.h"
#include "engine/net/wavelet_codec.h"
#include "server/session_chain.h"
#include "server/tests/output_rig.h"
#include "testsupport/dsp_measure.h"

namespace {

using output_rig::AudioDecoder;
using output_rig::KindOf;
using output_rig::OutputRig;
using server::CSessionChain;
using server::CTolvaneOutOverIp;

// A spectrum line of `count` values in dB: a floor at -120 with one peak of -20 at `peak`.
std::vector<double> Line(int count, int peak) {
    // Every value starts at the -120 dB floor; peak is not range-checked, so callers keep it in
    // [0, count).
    std::vector<double> v(static_cast<std::size_t>(count), -120.0);
    v[static_cast<std::size_t>(peak)] = -20.0;
    return v;
}

// The decoded values of a spectrum datagram, with the client's codec for `points`.
std::vector<double> DecodeLine(const std::vector<std::uint8_t>& d, int points, float* scale) {
    CDataFFTOverIp packet(d[0], CDataFFTOverIp::kMaxCapacity);
    const int bytes = packet.Parse(d.data(), static_cast<int>(d.size()));
    // A parse result of zero or less rejects the datagram; the empty vector then fails the
    // callers' size checks.
    if (bytes <= 0) return {};
    *scale = packet.GetSpectrumHeader().scale;
    CQmWaveletCodec codec(points);
    const double* values = codec.Decode(packet.GetPayload(), bytes);
    // A null result from the codec also gives an empty vector; otherwise the first points decoded
    // values are returned.
    if (values == nullptr) return {};
    return std::vector<double>(values, values + points);
}

int PeakIndex(const std::vector<double>& v) {
    return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
}

TEST(SessionOutput, NothingIsSentBeforeTheHandshakeIsDone) {
    OutputRig r;
    CTolvaneOutOverIp& s = *r.rig.session;
    s.SelectRatePath(2);
    s.SetOutputShift(0, 0);
    // No connection: spectra are not even coded.
    const auto main = Line(1024, 600);
    CTolvaneOutOverIp::OnMainSpectrum(main.data(), 1024, 125.0, &s);
    EXPECT_EQ(s.SpectrumLinesCoded(), 0u);

    // Admitted, hand-shake not done: coded and dropped, audio encoded and dropped.
    ASSERT_EQ(r.rig.Connect(r.tcp, "127.0.0.1", true), session::ServerHelloKind);
    r.PushTone(31.25, 500.0, 0.5, 0.5);  // 15625 samples: 30 datagrams, 265 samples left
    CTolvaneOutOverIp::OnMainSpectrum(main.data(), 1024, 125.0, &s);
    r.rig.loop.AdvanceMs(100);
    CTolvaneOutOverIp::OnSecSpectrum(main.data(), 1024, 15.625, &s);
    // One main line and one passband line: both were coded, though nothing may be sent yet.
    EXPECT_EQ(s.SpectrumLinesCoded(), 2u);
    r.client.Drain(200);
    EXPECT_TRUE(r.client.datagrams.empty());

    // The hand-shake done, what follows goes out: 61 audio datagrams and both lines.
    const auto bytes = r.tcp.ConfigBytes(session_rig::TestClient::DefaultConfig(r.client.Port()),
                                         session::kClientConfigBytes);
    r.tcp.Send(bytes.data(), bytes.size());
    r.tcp.ReadReply();
    r.rig.loop.Flush();
    ASSERT_TRUE(s.HandshakeDone());
    // One second at 31.25 kHz is 31250 samples; with the 265 left over that makes 31515, which is
    // 61 whole 512-sample datagrams with 283 samples held back.
    r.PushTone(31.25, 500.0, 0.5, 1.0);
    r.rig.loop.AdvanceMs(1000);
    CTolvaneOutOverIp::OnMainSpectrum(main.data(), 1024, 125.0, &s);
    CTolvaneOutOverIp::OnSecSpectrum(main.data(), 1024, 15.625, &s);
    ASSERT_TRUE(r.client.WaitFor(63));
    r.client.Drain(200);
    const auto audio = std::count_if(r.client.datagrams.begin(), r.client.datagrams.end(),
                                     [](const auto& d) { return KindOf(d) == 0; });
    EXPECT_EQ(audio, 61);
    EXPECT_EQ(r.client.datagrams.size(), 63u);
}

TEST(SessionOutput, ClientDecodesAudioSpectraAndHeaders) {
    OutputRig r;
    CTolvaneOutOverIp& s = *r.rig.session;
    r.rig.settings.DemIdx = 4;
    r.dsp.signalLevelDb = -73.6;
    r.dsp.lock.store(true);
    r.dsp.zoom.store(3);
    s.SelectRatePath(2);
    // A shift of 1000 Hz moves the 250 Hz tone pushed below to 1250 Hz at the client; zoom 3 above
    // is what multiplies the legacy main scale by 8.
    s.SetOutputShift(1000, 0);
    r.StartSession();

    r.PushTone(31.25, 250.0, 0.5, 1.0);
    // Each pass sends one main line and one passband line, first for a current client and then for
    // a legacy one: 4 spectrum datagrams in all.
    for (int legacy = 0; legacy <= 1; ++legacy) {
        r.rig.settings.legacyClient.store(legacy);
        r.rig.loop.AdvanceMs(1000);
        const auto main = Line(1024, 600);
        const auto sec = Line(512, 300);
        CTolvaneOutOverIp::OnMainSpectrum(main.data(), 1024, 125.0, &s);
        CTolvaneOutOverIp::OnSecSpectrum(sec.data(), 512, 15.625, &s);
    }
    ASSERT_TRUE(r.client.WaitFor(61 + 4));

    AudioDecoder audio;
    std::vector<float> mainScales, secScales;
    for (const auto& d : r.client.datagrams) {
        float scale = 0.0f;
        switch (KindOf(d)) {
            case 0: {
                ASSERT_TRUE(audio.Decode(d));
                const AudioPacketHeader h = AudioPacketHeader::Read(d.data());
                EXPECT_EQ(h.channels, 2);  // a LAN with a complex output: PCM I/Q
                // DemIdx 4 sits in the upper four bits: 4 << 4 | 2 is 66.
                EXPECT_EQ(h.modeBandwidth, 4 << 4 | 2);
                EXPECT_EQ(h.flags, AudioPacketHeader::kFlagLock);
                // A signal level of -73.6 dB arrives as 73.
                EXPECT_EQ(h.level, 73);
                break;
            }
            case 1: {
                // 822 values from index 101: the peak at 600 is value 499.
                const auto v = DecodeLine(d, CTolvaneOutOverIp::kMainPoints, &scale);
                // Both windows are centred at count / 2 - points / 2: 512 - 411 = 101 for the main
                // line, and 256 - 103 = 153 for the passband, whose peak at 300 lands at 147.
                ASSERT_EQ(v.size(), 822u);
                EXPECT_EQ(PeakIndex(v), 499);
                mainScales.push_back(scale);
                break;
            }
            case 2: {
                // 206 values from index 153.
                const auto v = DecodeLine(d, CTolvaneOutOverIp::kSecPoints, &scale);
                ASSERT_EQ(v.size(), 206u);
                EXPECT_EQ(PeakIndex(v), 147);
                secScales.push_back(scale);
                break;
            }
            default: FAIL() << KindOf(d);
        }
    }
    // An older client gets the main line's scale times 2^zoom; the passband's never changes.
    EXPECT_EQ(mainScales, (std::vector<float>{125.0f, 1000.0f}));
    EXPECT_EQ(secScales, (std::vector<float>{15.625f, 15.625f}));
    // The tone, shifted up by 1000 Hz.
    ASSERT_EQ(audio.real.size(), 61u * 512u);
    const auto tone = testsupport::measureTone(std::span<const double>(audio.real), 31250.0);
    EXPECT_NEAR(tone.frequencyHz, 1250.0, 0.5);
    EXPECT_NEAR(tone.levelDb, 20 * std::log10(0.5), 0.1);
}

TEST(SessionOutput, MainWindowIsTakenOnlyWhenThePointsFitTheLine) {
    struct Case {
        int points, count;
        bool sent;
    };
    // A case is sent only when points fit the count: 821 is too short for 822 points, and 1024 is
    // too short for 2048.
    const Case kCases[] = {
        {822, 1024, true}, {822, 822, true},   {822, 821, false},  {2048, 1024, false},
        {73, 1024, true},  {4094, 4096, true}, {1023, 1024, true},
    };
    OutputRig r;
    CTolvaneOutOverIp& s = *r.rig.session;
    r.StartSession();
    std::size_t expected = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.points << " of " << c.count);
        ASSERT_EQ(s.SetMainSpectrumPoints(c.points), 1);
        const int start = c.count / 2 - c.points / 2;
        // The window is centred and the peak sits a third of the way into it, so it decodes at
        // points / 3. For 73 of 1024 the window starts at 512 - 36 = 476, the peak is at 500 and
        // it decodes at 24; std::min keeps the peak inside short lines.
        const auto line = Line(c.count, std::min(c.count - 1, start + c.points / 3));
        r.rig.loop.AdvanceMs(1000);
        CTolvaneOutOverIp::OnMainSpectrum(line.data(), c.count, 125.0, &s);
        if (!c.sent) continue;
        // Each sent case must add exactly one datagram; the drain and count after the loop check
        // that the skipped cases added none.
        ASSERT_TRUE(r.client.WaitFor(++expected));
        float scale = 0.0f;
        const auto v = DecodeLine(r.client.datagrams.back(), c.points, &scale);
        ASSERT_EQ(v.size(), static_cast<std::size_t>(c.points));
        EXPECT_EQ(PeakIndex(v), c.points / 3);
    }
    r.client.Drain(200);
    EXPECT_EQ(r.client.datagrams.size(), expected);
    // Counts the codec cannot take change nothing.
    EXPECT_EQ(s.SetMainSpectrumPoints(72), 0);
    EXPECT_EQ(s.SetMainSpectrumPoints(16385), 0);
}

TEST(SessionOutput, ServerModeTakesEffectAtTheNextRateOrShiftChange) {
    // The argument is the server mode; in mode 0, rate path 1 selects full rate.
    OutputRig r(0);
    CTolvaneOutOverIp& s = *r.rig.session;
    CSessionChain& chain = *s.SessionChain();
    // The second argument picks the codec: 1 gives mono PCM and 0 gives I/Q PCM in this mode.
    s.SetOutputShift(0, 1);
    EXPECT_EQ(chain.CodecSwitch().GetSelected(), CSessionChain::kPcmMono);
    s.SetOutputShift(0, 0);
    EXPECT_EQ(chain.CodecSwitch().GetSelected(), CSessionChain::kPcmIq);
    s.SelectRatePath(1);
    EXPECT_EQ(chain.RateSwitch().GetSelected(), CSessionChain::kFullRate);
    // Changing ServerMode alone leaves the codec as it was; only the next SelectRatePath or
    // SetOutputShift applies mode 2.
    r.rig.settings.ServerMode = 2;
    EXPECT_EQ(chain.CodecSwitch().GetSelected(), CSessionChain::kPcmIq);
    s.SelectRatePath(1);
    // The same rate path 1 now selects quarter rate, and shift argument 1 now selects ADPCM.
    EXPECT_EQ(chain.RateSwitch().GetSelected(), CSessionChain::kQuarterRate);
    s.SetOutputShift(0, 1);
    EXPECT_EQ(chain.CodecSwitch().GetSelected(), CSessionChain::kAdpcm);
    EXPECT_EQ(s.GetConsumer(), &chain.RateSwitch());
    EXPECT_EQ(s.BuildSessionChain(r.table, nullptr), 0);  // once only

    // Before the chain is built there is no consumer, and the setters change nothing.
    session_rig::Rig bare;
    // This rig has no chain built: it has no consumer, and the setters must still run without one.
    EXPECT_EQ(bare.session->GetConsumer(), nullptr);
    bare.session->SelectRatePath(3);
    bare.session->SetOutputShift(0, 1);
}

// The shortest intervals the command table lets through (a line every 1 ms from both
// workers), the most points it allows and a noisy line that codes to large records: lines
// and bytes stay within the server mode's caps, and every audio datagram still goes out.
TEST(SessionOutput, HostileSettingsStayWithinTheModeCaps) {
    constexpr int kMs = 4000;
    constexpr int kStepMs = cmdlimits::kSpectrumIntervalMs.lo;
    constexpr int kPoints = cmdlimits::kMainPointsHighest;
    constexpr int kCount = 4096;
    // A fixed seed keeps the noisy line, and so the sizes of the coded records, the same on every
    // run.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(-100.0, 15.0);
    std::vector<double> line(kCount);
    for (double& v : line) v = noise(random);

    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        OutputRig r(mode);
        CTolvaneOutOverIp& s = *r.rig.session;
        s.SelectRatePath(0);
        s.SetOutputShift(0, 0);
        ASSERT_EQ(s.SetMainSpectrumPoints(kPoints), 1);
        r.StartSession();
        for (int ms = 0; ms < kMs; ms += kStepMs) {
            // In 1 ms steps this pushes 4 ms of tone every 4 ms, which is 125 samples at 31.25
            // kHz, so audio arrives at its real rate.
            if (ms % 4 == 0) r.PushTone(31.25, 500.0, 0.5, 0.004);
            CTolvaneOutOverIp::OnMainSpectrum(line.data(), kCount, 2000.0, &s);
            CTolvaneOutOverIp::OnSecSpectrum(line.data(), 512, 15.625, &s);
            r.rig.loop.AdvanceMs(kStepMs);
            if (ms % 10 == 0) r.client.Drain();
        }
        r.client.Drain(200);

        int audio = 0, mainLines = 0, secLines = 0;
        std::int64_t bytes = 0;
        for (const auto& d : r.client.datagrams) {
            bytes += static_cast<std::int64_t>(d.size());
            audio += KindOf(d) == 0;
            mainLines += KindOf(d) == 1;
            secLines += KindOf(d) == 2;
        }
        const auto caps = server::CapsOfServerMode(mode);
        // Mode 0 keeps 31250 Hz, mode 1 halves it and mode 2 quarters it; over 4 s that is about
        // 244, 122 and 61 datagrams of 512 samples.
        const double audioRate = mode == 0 ? 31250.0 : mode == 1 ? 15625.0 : 7812.5;
        EXPECT_NEAR(audio, kMs * 0.001 * audioRate / 512, 2);
        // Lines may not outrun the mode's interval: 4,000,000 µs divided by the interval, with 2
        // lines of slack.
        EXPECT_LE(mainLines, kMs * 1000 / caps.mainIntervalUs + 2);
        EXPECT_LE(secLines, kMs * 1000 / caps.secIntervalUs + 2);
        EXPECT_GT(mainLines, 0);
        EXPECT_GT(secLines, 0);
        // Over 4 s, bytes may exceed the per-second cap only by two reserves, each being a quarter
        // second of the cap or 8200 bytes, whichever is larger.
        const std::int64_t reserve = std::max<std::int64_t>(caps.bytesPerSecond / 4, 8200);
        EXPECT_LE(bytes, caps.bytesPerSecond * kMs / 1000 + 2 * reserve);
        // Lines were actually capped, so the limits above were reached and not merely left
        // untested.
        EXPECT_GT(s.SpectrumLinesCapped(), 0u);
    }
}

}  // namespace
