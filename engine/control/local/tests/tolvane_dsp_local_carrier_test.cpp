// Signals through the whole local chain, from the input at each rate to the output shifter's
// audio at 31.25 kS/s: the tone that comes out is the one the mode and the offset imply.
#include <gtest/gtest.h>

#include "engine/control/local/tests/carrier_support.h"
#include "engine/control/local/tests/local_chain_rig.h"

namespace {

using localtest::LocalRig;
using localtest::Signal;
using localtest::Tone;

// Builds a rig at input rate index r, tunes it to class t and the given mode, and announces the
// input rate before pushing so the chain's rates are set. It then generates the signal at the
// input rate in Hz (InputRateKHz times 1000) and measures the tone in the audio the output
// consumer has collected.
testsupport::ToneMeasurement ReceiveCarrier(int r, int t, int mode, const Signal& signal) {
    LocalRig rig(r, true, 64);
    localtest::Tune(rig.dsp, rig.settings, t, mode);
    rig.input.AnnounceRate();
    rig.Push(localtest::Generate(signal, localtest::InputRateKHz(r) * 1000.0));
    return localtest::MeasureAudio(rig.out.consumer.audio);
}

// Covers all 35 pairs of rate index 0 to 4 and class 0 to 6. The upper-sideband tone at
// UsbAudioHz(t) must come back within 0.05 Hz and above -20 dB.
TEST(LocalCarrier, UpperSidebandToneAtEveryRateAndClass) {
    for (int r = 0; r < 5; ++r) {
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "r=" << r << " t=" << t);
            const double audioHz = localtest::UsbAudioHz(t);
            const auto tone = ReceiveCarrier(r, t, CDspDemodulator::kUsb, Tone(audioHz));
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
    // The LSB tone 1800 Hz below the tuned frequency comes out at 1800 Hz. The CW tone 150 Hz
    // above it comes out at 150 + 700 = 850 Hz. AM and FM are only held to -30 dB.
    const Case cases[] = {
        {"LSB", 2, 2, CDspDemodulator::kLsb, Tone(-1800.0), 1800.0},
        {"CW at the 700 Hz pitch", 3, 5, CDspDemodulator::kCw, Tone(150.0), 850.0},
        {"AM", 1, 2, CDspDemodulator::kAm,
         [](size_t n, double rate, double tuned) {
             // The modulated cases expect 1000 Hz audio, the argument that follows the tuned
             // frequency in both generators.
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
        const auto tone = ReceiveCarrier(c.r, c.t, c.mode, c.signal);
        EXPECT_NEAR(tone.frequencyHz, c.audioHz, 0.05);
        EXPECT_GT(tone.levelDb, -30.0);
    }
}

}  // namespace
