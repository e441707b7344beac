// Signals through the whole local chain, from the input at each rate to the output shifter's
// audio at 31.25 kS/s: the tone that comes out is the one the mode and the offset imply.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "engine/control/dsp_tables.h"
#include "engine/control/local/tests/local_chain_rig.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using localtest::IfRateKHz;
using localtest::InputRateKHz;
using localtest::LocalRig;

constexpr int kOffsetHz = 5000;       // FreqOffset: the tuned frequency lies 5 kHz below the centre
constexpr double kSeconds = 0.3;      // of signal pushed
constexpr size_t kMeasured = 4096;    // audio samples measured, the last ones
constexpr double kAudioRateHz = 31250.0;

// Makes `count` samples at `rateHz` of a signal placed relative to the tuned frequency.
using Signal = std::function<std::vector<Vsp64fc>(size_t count, double rateHz, double tunedHz)>;

Signal Tone(double hzFromTuned) {
    return [hzFromTuned](size_t n, double rate, double tuned) {
        return testsupport::complexTone(n, rate, tuned + hzFromTuned, 0.01);
    };
}

testsupport::ToneMeasurement Receive(int r, int t, int mode, const Signal& signal) {
    LocalRig rig(r, true, 64);
    rig.settings.CWPitch = 700;
    rig.settings.DemIdx = mode;
    rig.settings.DemBwIdx[dsptables::kDemodulatorGroup[mode]] = t;
    EXPECT_EQ(rig.dsp.SetBandwidthIndex(t), 1);
    rig.dsp.SetDemodulator(mode);
    rig.dsp.SetModeShift(mode);
    rig.dsp.SetFrequencyOffset(kOffsetHz);
    rig.input.AnnounceRate();
    const double rateHz = InputRateKHz(r) * 1000.0;
    rig.Push(signal(static_cast<size_t>(kSeconds * rateHz), rateHz, -kOffsetHz));

    const std::vector<double>& audio = rig.out.consumer.audio;
    EXPECT_GT(audio.size(), kMeasured);
    EXPECT_LE(audio.size(), static_cast<size_t>(kSeconds * kAudioRateHz));
    if (audio.size() <= kMeasured) return {};
    return testsupport::measureTone(std::span<const double>(audio).last(kMeasured), kAudioRateHz);
}

TEST(LocalCarrier, UpperSidebandToneAtEveryRateAndClass) {
    for (int r = 0; r < 5; ++r) {
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "r=" << r << " t=" << t);
            // A tone a tenth of the IF rate above the passband's middle (1500 Hz above the
            // carrier): well inside every filter of the class.
            const double audioHz = 1500.0 + 0.1 * IfRateKHz(t) * 1000.0;
            const auto tone = Receive(r, t, CDspDemodulator::kUsb, Tone(audioHz));
            EXPECT_NEAR(tone.frequencyHz, audioHz, 0.05);
            EXPECT_GT(tone.levelDb, -20.0);
        }
    }
}

TEST(LocalCarrier, EachModeGivesItsAudio) {
    struct Case {
        const char* name;
        int r;
        int t;
        int mode;
        Signal signal;
        double audioHz;
    };
    const Case cases[] = {
        {"LSB", 2, 2, CDspDemodulator::kLsb, Tone(-1800.0), 1800.0},
        {"CW at the 700 Hz pitch", 3, 5, CDspDemodulator::kCw, Tone(150.0), 850.0},
        {"AM", 1, 2, CDspDemodulator::kAm,
         [](size_t n, double rate, double tuned) {
             return testsupport::amSignal(n, rate, tuned, 1000.0, 0.5, 0.01);
         },
         1000.0},
        {"FM", 4, 0, CDspDemodulator::kFm,
         [](size_t n, double rate, double tuned) {
             return testsupport::fmSignal(n, rate, tuned, 1000.0, 5000.0, 0.01);
         },
         1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tone = Receive(c.r, c.t, c.mode, c.signal);
        EXPECT_NEAR(tone.frequencyHz, c.audioHz, 0.05);
        EXPECT_GT(tone.levelDb, -30.0);
    }
}

}  // namespace
