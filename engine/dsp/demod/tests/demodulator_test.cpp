// The demodulator measured as a receiver is: AM and SAM audio level and distortion, the SAM
// loop's lock time, FM output against deviation, the de-emphasis corner and the AFC.
#include "engine/dsp/demod/demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/dsp/framework/tests/block_rig.h"
#include "engine/dsp/framework/tests/signal_ops.h"
#include "platform/fp_mode.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;
using signalops::Audio;

constexpr double kAudioHz = 1000.0;

double Mean(const std::vector<double>& a) {
    double s = 0.0;
    for (double v : a) s += v;
    return s / static_cast<double>(a.size());
}

TEST(Demodulator, AmGivesTheToneOfHalfModulationWithLowDistortion) {
    struct Case {
        double carrierHz, amplitude;
    };
    // The envelope does not depend on where the carrier sits in the passband.
    const Case cases[] = {{0.0, 0.5}, {3000.0, 0.5}, {-7000.0, 0.1}};
    for (const Case& c : cases) {
        CDspDemodulator demod;
        demod.SetMode(CDspDemodulator::kAm);
        BlockRig rig(demod, 31.25);
        const auto y =
            rig.Run(testsupport::amSignal(16000, 31250.0, c.carrierHz, kAudioHz, 0.5, c.amplitude));
        EXPECT_TRUE(signalops::SameParts(y));
        const auto audio = Audio(y);
        const auto tone = testsupport::measureTone(signalops::AudioAc(y), 31250.0);
        EXPECT_NEAR(tone.frequencyHz, kAudioHz, 0.01) << c.carrierHz;
        // Twice the envelope: audio of 2 * 0.5 * A on a mean of 2 A.
        EXPECT_NEAR(tone.amplitude, c.amplitude, 1e-4 * c.amplitude) << c.carrierHz;
        EXPECT_NEAR(Mean(audio), 2.0 * c.amplitude, 1e-3 * c.amplitude) << c.carrierHz;
        EXPECT_GT(testsupport::sinadDb(audio), 80.0) << c.carrierHz;
    }
}

TEST(Demodulator, AmOfSilenceIsTheSmallOffset) {
    CDspDemodulator demod;
    demod.SetMode(CDspDemodulator::kAm);
    BlockRig rig(demod, 31.25);
    for (const Vsp64fc& v : rig.Run(std::vector<Vsp64fc>(1000))) {
        EXPECT_EQ(v.re, 1e-6);
        EXPECT_EQ(v.im, 1e-6);
    }
}

// Samples after which the SAM loop first reports lock, to within one block of `step`.
int SamLockSample(CDspDemodulator& demod, const std::vector<Vsp64fc>& x, int step) {
    EXPECT_EQ(demod.SetBlockLength(step), 0);
    BlockRig rig(demod, 15.625, step, step);
    for (size_t n = 0; n + step <= x.size(); n += step) {
        rig.Run(signalops::Piece(x, n, n + step));
        if (demod.GetLocked() == 1) return static_cast<int>(n) + step;
    }
    return -1;
}

// Lock needs more than 3072 consecutive samples with the averaged carrier in phase: a carrier
// that starts in phase locks after 3073 samples, one that is off in phase or frequency once
// the loop (bandwidth set by 100 Hz) has pulled it in, a few milliseconds more. Noise never
// locks.
TEST(Demodulator, SamLoopLocksOnACarrierAlsoOffInPhaseAndFrequency) {
    struct Case {
        double offsetHz, phaseRad;
        int earliest, latest;  // samples at 15.625 kS/s
    };
    const Case cases[] = {
        {0.0, 0.0, 3073, 3073 + 16},     {0.0, 3.1, 3073, 3073 + 200},
        {40.0, 0.0, 3073, 3073 + 200},   {-80.0, 1.0, 3073, 3073 + 200},
        {-150.0, 2.0, 3073, 3073 + 200},
    };
    for (const Case& c : cases) {
        CDspDemodulator demod;
        demod.SetMode(CDspDemodulator::kSam);
        const auto x = testsupport::complexTone(8000, 15625.0, c.offsetHz, 0.5, c.phaseRad);
        const int at = SamLockSample(demod, x, 16);
        EXPECT_GE(at, c.earliest) << c.offsetHz << " Hz, " << c.phaseRad << " rad";
        EXPECT_LE(at, c.latest) << c.offsetHz << " Hz, " << c.phaseRad << " rad";
    }
    CDspDemodulator demod;
    demod.SetMode(CDspDemodulator::kSam);
    EXPECT_EQ(SamLockSample(demod, testsupport::complexNoise(20000, 0.5, 4), 16), -1);
}

TEST(Demodulator, SamGivesTheToneOfAnOffsetCarrierOnceLocked) {
    CDspDemodulator demod;
    demod.SetMode(CDspDemodulator::kSam);
    BlockRig rig(demod, 15.625);
    const auto y = rig.Run(testsupport::amSignal(20000, 15625.0, 60.0, kAudioHz, 0.5, 0.5));
    EXPECT_EQ(demod.GetLocked(), 1);
    EXPECT_TRUE(signalops::SameParts(y));
    const auto audio = Audio(y, 4000);
    const auto tone = testsupport::measureTone(signalops::AudioAc(y, 4000), 15625.0);
    EXPECT_NEAR(tone.frequencyHz, kAudioHz, 0.01);
    // 2 Re(x e^(j phase)) with the loop on the carrier: 2 * 0.5 * 0.5 of audio.
    EXPECT_NEAR(tone.amplitude, 0.5, 0.005);
    EXPECT_GT(testsupport::sinadDb(audio), 40.0);
    // A new mode or a retune restarts the lock indication.
    demod.ResetLock();
    EXPECT_EQ(demod.GetLocked(), 0);
    EXPECT_EQ(demod.GetLockCounter(), 0);
}

// Without a sample rate the loop keeps finite gains instead of tan(infinity).
TEST(Demodulator, SamBeforeAnyRateStaysFinite) {
    CDspDemodulator demod;
    demod.SetMode(CDspDemodulator::kSam);
    BlockRig rig(demod, 0.0);
    demod.SetMode(CDspDemodulator::kSam);
    for (const Vsp64fc& v : rig.Run(testsupport::complexTone(2000, 1.0, 0.01, 0.5))) {
        ASSERT_TRUE(std::isfinite(v.re));
    }
}

TEST(Demodulator, FmOutputIsProportionalToDeviationAndCarrierOffset) {
    struct Case {
        double rateHz, carrierHz, deviationHz, gain;
    };
    const Case cases[] = {
        {31250.0, 0.0, 500.0, 1.0},      {31250.0, 0.0, 1000.0, 1.0},
        {31250.0, 0.0, 2500.0, 1.0},     {31250.0, 2000.0, 1000.0, 1.0},
        {62500.0, -3000.0, 5000.0, 0.5}, {62500.0, 0.0, 10000.0, 0.5},
    };
    for (const Case& c : cases) {
        CDspDemodulator demod;
        demod.SetMode(CDspDemodulator::kFm);
        demod.SetDeemphasis(0);
        demod.SetFmGain(c.gain);
        BlockRig rig(demod, c.rateHz / 1000.0);
        const auto y = rig.Run(
            testsupport::fmSignal(16000, c.rateHz, c.carrierHz, kAudioHz, c.deviationHz, 0.3));
        EXPECT_TRUE(signalops::SameParts(y));
        const auto audio = Audio(y, 500);
        const auto tone = testsupport::measureTone(signalops::AudioAc(y, 500), c.rateHz);
        // The phase step per sample over pi: 2 f / fs for an instantaneous frequency f. The
        // step over one sample sees a tone of w radians per sample sin(w/2) / (w/2) as large.
        const double perHz = 2.0 * c.gain / c.rateHz;
        const double w = 2.0 * std::numbers::pi * kAudioHz / c.rateHz;
        const double audioAmplitude = perHz * c.deviationHz * std::sin(w / 2.0) / (w / 2.0);
        EXPECT_NEAR(tone.frequencyHz, kAudioHz, 0.01) << c.deviationHz;
        EXPECT_NEAR(tone.amplitude, audioAmplitude, 1e-4 * audioAmplitude) << c.deviationHz;
        EXPECT_NEAR(Mean(audio), perHz * c.carrierHz, 1e-3 * perHz * c.deviationHz) << c.carrierHz;
        EXPECT_GT(testsupport::sinadDb(audio), 60.0) << c.deviationHz;
    }
}

// Level in dB of the FM audio of a tone at audioHz with 1 kHz deviation.
double FmAudioLevelDb(double rateHz, int tauUs, double audioHz) {
    CDspDemodulator demod;
    demod.SetDeemphasis(tauUs);
    demod.SetMode(CDspDemodulator::kFm);
    BlockRig rig(demod, rateHz / 1000.0);
    const auto y = rig.Run(testsupport::fmSignal(20000, rateHz, 0.0, audioHz, 1000.0, 0.3));
    return testsupport::measureTone(signalops::AudioAc(y, 2000), rateHz).levelDb;
}

// The one-pole de-emphasis has its corner at 1 / (2 pi tau): about 3 dB down there at the
// FM rates (it is a one-pole without the bilinear zero, so a little less than 3 dB). A time
// constant of 0, or one whose corner lies beyond a quarter of the rate, leaves the audio flat.
TEST(Demodulator, FmDeemphasisIsThreeDbDownAtItsCorner) {
    struct Case {
        double rateHz;
        int tauUs;
        double expectedDb, toleranceDb;
    };
    const Case cases[] = {
        {31250.0, 50, -3.0, 0.5}, {31250.0, 75, -3.0, 0.5}, {62500.0, 50, -3.0, 0.2},
        {62500.0, 75, -3.0, 0.2}, {31250.0, 0, 0.0, 0.01},  {31250.0, 1, 0.0, 0.01},
        {7812.5, 50, 0.0, 0.01},
    };
    for (const Case& c : cases) {
        const double cornerHz = c.tauUs == 0 ? 3000.0 : 1e6 / (2.0 * std::numbers::pi * c.tauUs);
        const double probeHz = std::min(cornerHz, 0.3 * c.rateHz);
        // Against the same audio without de-emphasis, so that only the de-emphasis counts.
        const double relative =
            FmAudioLevelDb(c.rateHz, c.tauUs, probeHz) - FmAudioLevelDb(c.rateHz, 0, probeHz);
        EXPECT_NEAR(relative, c.expectedDb, c.toleranceDb) << c.rateHz << " Hz, " << c.tauUs;
    }
}

TEST(Demodulator, FmAfcSettlesAtTwiceTheMeanDiscriminatorOutput) {
    const double rateHz = 31250.0, offsetHz = 1500.0;
    CDspDemodulator demod;
    demod.SetMode(CDspDemodulator::kFm);
    demod.SetAfc(1);
    BlockRig rig(demod, rateHz / 1000.0);
    rig.Run(testsupport::fmSignal(5000, rateHz, offsetHz, kAudioHz, 100.0, 0.3));
    EXPECT_NEAR(demod.GetAfcFrequency(), 2.0 * (2.0 * offsetHz / rateHz), 1e-3);
    demod.SetAfc(0);
    EXPECT_EQ(demod.GetAfcFrequency(), 0.0);
    rig.Run(testsupport::fmSignal(1000, rateHz, offsetHz, kAudioHz, 100.0, 0.3));
    EXPECT_EQ(demod.GetAfcFrequency(), 0.0);
}

// A block whose first eight samples are zero is silence as a whole, and the AFC restarts;
// seven zeros are not enough.
TEST(Demodulator, FmBlockStartingWithEightZerosIsSilent) {
    constexpr int kBlock = 64;
    CDspDemodulator demod;
    demod.SetMode(CDspDemodulator::kFm);
    demod.SetAfc(1);
    ASSERT_EQ(demod.SetBlockLength(kBlock), 0);
    BlockRig rig(demod, 31.25, kBlock, kBlock);
    const auto carrier = testsupport::complexTone(kBlock, 31250.0, 2000.0, 0.3);
    rig.Run(carrier);
    ASSERT_NE(demod.GetAfcFrequency(), 0.0);
    for (int zeros : {8, 7}) {
        auto x = carrier;
        for (int n = 0; n < zeros; ++n) x[n] = {0.0, 0.0};
        const auto y = rig.Run(x);
        bool allZero = true;
        for (const Vsp64fc& v : y) allZero = allZero && v.re == 0.0 && v.im == 0.0;
        EXPECT_EQ(allZero, zeros == 8) << zeros;
        EXPECT_EQ(demod.GetAfcFrequency() == 0.0, zeros == 8) << zeros;
    }
}

// Parts below 1e-100 count as zero, as denormals-are-zero reads a subnormal part: a block of
// subnormal samples is silence, and the output is the same on threads with and without the
// real-time floating-point mode.
TEST(Demodulator, FmTakesPartsBelowTheFlushLevelForZeroOnEveryThread) {
    constexpr int kBlock = 64;
    const auto carrier = testsupport::complexTone(kBlock, 31250.0, 2000.0, 0.3);
    auto fading = carrier;  // the carrier, then subnormal samples and parts
    for (int n = 16; n < kBlock; ++n)
        fading[n] = n % 3 == 0 ? Vsp64fc{0.3, 1e-310} : Vsp64fc{n % 2 ? 1e-310 : -1e-310, 1e-310};
    const std::vector<Vsp64fc> subnormal(kBlock, Vsp64fc{1e-310, -1e-310});
    auto demodulate = [&](bool realTimeMode) {
        std::vector<std::vector<Vsp64fc>> out;
        std::thread([&] {
            if (realTimeMode) platform::SetRealTimeFloatingPointMode();
            CDspDemodulator demod;
            demod.SetMode(CDspDemodulator::kFm);
            demod.SetAfc(1);
            EXPECT_EQ(demod.SetBlockLength(kBlock), 0);
            BlockRig rig(demod, 31.25, kBlock, kBlock);
            for (const std::vector<Vsp64fc>& x : {carrier, fading, carrier, subnormal}) out.push_back(rig.Run(x));
        }).join();
        return out;
    };
    const auto plain = demodulate(false);
    const auto realTime = demodulate(true);
    ASSERT_EQ(plain.size(), 4u);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        ASSERT_EQ(plain[k].size(), static_cast<std::size_t>(kBlock)) << k;
        for (int n = 0; n < kBlock; ++n) {
            const auto i = static_cast<std::size_t>(n);
            EXPECT_EQ(plain[k][i].re, realTime[k][i].re) << k << " " << n;
            if (k == 3) {
                EXPECT_EQ(plain[k][i].re, 0.0) << n;
            }
        }
    }
}

TEST(Demodulator, OtherModesPassTheInput) {
    const auto x = testsupport::complexNoise(3000, 0.3, 7);
    for (int mode : {CDspDemodulator::kCw, CDspDemodulator::kRtty, CDspDemodulator::kUsb,
                     CDspDemodulator::kLsb, CDspDemodulator::kDrm, CDspDemodulator::kUser}) {
        CDspDemodulator demod;
        demod.SetMode(mode);
        BlockRig rig(demod, 31.25);
        const auto y = rig.Run(x);
        ASSERT_GE(y.size(), 2000u);
        EXPECT_TRUE(dsptest::SameSamples(y, signalops::Piece(x, 0, y.size()))) << mode;
    }
}

}  // namespace
