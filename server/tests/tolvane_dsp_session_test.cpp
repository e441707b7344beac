// The server controller's chain feeding the session output: carriers at the receiver's input
// come out of the datagrams a client receives on its loopback data port.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "engine/control/controller_tables.h"
#include "engine/net/wavelet_codec.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "server/tests/server_dsp_rig.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using output_rig::AudioDecoder;
using output_rig::ClientPort;
using output_rig::KindOf;
using server_dsp_rig::kOffsetHz;
using server_dsp_rig::SceneRig;

// One scene: r is the rate index (the input runs at 125 kS/s times 2^r), t the bandwidth index and
// mode the demodulator passed to Tune, signal builds count samples at the given rate around the
// tuned offset, and audioHz is the tone expected in the decoded audio.
struct SceneCase {
    const char* name;
    int r;
    int t;
    int mode;
    std::function<std::vector<Vsp64fc>(size_t, double, double)> signal;  // count, rate, tuned
    double audioHz;
};

TEST(ServerDspSession, CarriersComeOutOfTheDecodedDatagrams) {
    // Each case expects the demodulated tone at a known pitch. AM modulated at 1000 Hz and FM
    // deviated 5000 Hz by a 1000 Hz tone both give 1000 Hz. A tone 1200 Hz above the tuned
    // frequency in USB gives 1200 Hz.
    const SceneCase kCases[] = {
        {"AM", 1, 2, CDspDemodulator::kAm,
         [](size_t n, double rate, double tuned) {
             return testsupport::amSignal(n, rate, tuned, 1000.0, 0.5, 0.01);
         },
         1000.0},
        {"USB", 0, 2, CDspDemodulator::kUsb,
         [](size_t n, double rate, double tuned) {
             return testsupport::complexTone(n, rate, tuned + 1200.0, 0.01);
         },
         1200.0},
        {"FM", 2, 0, CDspDemodulator::kFm,
         [](size_t n, double rate, double tuned) {
             return testsupport::fmSignal(n, rate, tuned, 1000.0, 5000.0, 0.01);
         },
         1000.0},
    };
    for (const SceneCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case, so one case's session, tuning and queued datagrams never reach the
        // next.
        SceneRig s(c.r);
        s.StartSession();
        s.Tune(c.t, c.mode);
        // For example, r = 2 gives 500000 samples per second, so the push below is 200000 samples.
        const double rateHz = 125000.0 * (1 << c.r);
        // The signal is built around -kOffsetHz, which the lambdas take as the tuned frequency.
        s.input.Push(c.signal(static_cast<size_t>(0.4 * rateHz), rateHz, -kOffsetHz).data(),
                     static_cast<size_t>(0.4 * rateHz));
        // 0.4 s at 31.25 kS/s: 24 datagrams of 512 samples.
        // A LAN client with a real output gets PCM mono at 15.625 kS/s: 0.4 s are 12
        // datagrams of 512 samples.
        ASSERT_TRUE(s.client.WaitFor(12));
        // Collects datagrams still in flight after the first 12, so the exact sample count checked
        // below covers every audio datagram sent.
        s.client.Drain(50);
        AudioDecoder audio;
        for (const auto& d : s.client.datagrams) {
            // Only kind 0 datagrams are audio. Others, such as kind 1 spectrum lines, are skipped.
            if (KindOf(d) == 0) {
                ASSERT_TRUE(audio.Decode(d));
            }
        }
        ASSERT_EQ(audio.real.size(), 12u * 512u);
        const auto tone = testsupport::measureTone(
            std::span<const double>(audio.real).last(4096), 15625.0);
        // The tolerance is half a hertz, and the level must be above -40 dB, so a silent or
        // wrongly tuned chain fails.
        EXPECT_NEAR(tone.frequencyHz, c.audioHz, 0.5);
        EXPECT_GT(tone.levelDb, -40.0);
    }
}

// A carrier on an exact bin of a 1024-point main transform must give the highest of the 822
// decoded spectrum values at its bin.
TEST(ServerDspSession, MainSpectrumLinePeaksAtTheCarrier) {
    SceneRig s(0);
    s.StartSession();
    s.Tune(2, CDspDemodulator::kUsb);
    ASSERT_EQ(s.dsp.SetSpectrumSource(0), 1);
    ASSERT_GT(s.dsp.SetMainFFTSize(1024, 1, 822), 0);
    s.dsp.SetMainSpectrumInterval(0.05);
    s.input.AnnounceRate();
    // A carrier 20 bins of 122.07 Hz below the centre.
    const double rateHz = 125000.0;
    // -20 * 125000 / 1024 = -2441.40625 Hz, which lands exactly on bin 492.
    const double carrierHz = -20.0 * rateHz / 1024.0;
    const auto x = testsupport::complexTone(static_cast<size_t>(0.3 * rateHz), rateHz, carrierHz, 0.1);
    s.input.Push(x.data(), x.size());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::uint8_t> line;
    // Polls for up to 10 s until some kind 1 datagram is seen, keeping the last one of each drain.
    while (line.empty() && std::chrono::steady_clock::now() < deadline) {
        s.client.Drain(100);
        for (const auto& d : s.client.datagrams) {
            if (KindOf(d) == 1) line = d;
        }
    }
    ASSERT_FALSE(line.empty());
    CDataFFTOverIp packet(line[0], CDataFFTOverIp::kMaxCapacity);
    // Parse returns the payload's byte count, which must be positive before the payload is
    // decoded.
    const int bytes = packet.Parse(line.data(), static_cast<int>(line.size()));
    ASSERT_GT(bytes, 0);
    CQmWaveletCodec codec(822);
    // The codec is sized for the 822 points set for the main transform, and returns null when it
    // cannot decode.
    const double* values = codec.Decode(packet.GetPayload(), bytes);
    ASSERT_NE(values, nullptr);
    // 822 values from bin 101 of 1024 (centre at 512): the carrier at bin 492 is value 391.
    const int peak = static_cast<int>(std::max_element(values, values + 822) - values);
    EXPECT_NEAR(peak, 391, 1);
}

}  // namespace
