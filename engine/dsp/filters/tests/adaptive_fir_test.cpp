// The adaptive FIR as automatic notch and as CW peak filter: it must find a tone in noise and
// remove it, or keep it and shed the noise.
#include "engine/dsp/filters/adaptive_fir.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp/framework/tests/block_rig.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;
using filtertest::ComponentAmplitude;
using filtertest::Db;

constexpr double kTone = 0.0731;  // cycles per sample

// A tone of `amplitude` plus complex noise of RMS `noise`.
std::vector<Vsp64fc> ToneInNoise(size_t count, double amplitude, double noise) {
    std::vector<Vsp64fc> x = testsupport::complexTone(count, 1.0, kTone, amplitude);
    const std::vector<Vsp64fc> n = testsupport::complexNoise(count, noise, 21);
    for (size_t i = 0; i < count; ++i) x[i] = {x[i].re + n[i].re, x[i].im + n[i].im};
    return x;
}

std::vector<Vsp64fc> Slice(const std::vector<Vsp64fc>& y, size_t from, size_t to) {
    return std::vector<Vsp64fc>(y.begin() + from, y.begin() + to);
}

// The chain's automatic notch (4 taps, step 0.1) takes a strong carrier out within a few
// hundred samples and leaves the noise around it.
TEST(VsaFir, AutoNotchRemovesATone) {
    CDspVsaFir notch(4, 0);
    ASSERT_EQ(notch.SetBlockLength(500), 0);  // no samples left waiting in the block
    notch.SetStep(0.1);
    notch.SetEnabled(1);
    BlockRig rig(notch, 1.0);
    const std::vector<Vsp64fc> y = rig.Run(ToneInNoise(4000, 1.0, 0.01));
    EXPECT_LT(Db(ComponentAmplitude(Slice(y, 300, 4000), kTone)), -40.0);
    const double residual = testsupport::rms(Slice(y, 300, 4000));
    EXPECT_GT(residual, 0.005);
    EXPECT_LT(residual, 0.02);

    // Off, the input passes delayed by taps - 1; on again, the kept vector notches at once.
    notch.SetEnabled(0);
    const std::vector<Vsp64fc> x = ToneInNoise(1000, 1.0, 0.01);
    const std::vector<Vsp64fc> off = rig.Run(x);
    for (size_t i = 3; i < off.size(); ++i) {
        ASSERT_EQ(off[i].re, x[i - 3].re) << i;
        ASSERT_EQ(off[i].im, x[i - 3].im) << i;
    }
    notch.SetEnabled(1);
    const std::vector<Vsp64fc> on = rig.Run(ToneInNoise(1000, 1.0, 0.01));
    EXPECT_LT(Db(ComponentAmplitude(on, kTone)), -40.0);
}

// The CW peak filter (32 taps, step 0.01) keeps the tone and only 1/32 of the noise power: a
// signal-to-noise gain of up to 15 dB once the vector has settled, which at a signal-to-noise
// ratio of 0 dB takes a few thousand samples.
TEST(VsaFir, PeakFilterKeepsATone) {
    CDspVsaFir peak(32, 1);
    peak.SetStep(0.01);
    peak.SetEnabled(1);
    BlockRig rig(peak, 1.0);
    const std::vector<Vsp64fc> x = ToneInNoise(16000, 0.3, 0.3);
    const std::vector<Vsp64fc> y = Slice(rig.Run(x), 8000, 16000);
    EXPECT_NEAR(Db(ComponentAmplitude(y, kTone)), Db(0.3), 0.2);
    const double snrIn = testsupport::sinadDb(Slice(x, 8000, 16000));
    const double snrOut = testsupport::sinadDb(y);
    EXPECT_GT(snrOut - snrIn, 10.0) << snrIn << " dB in, " << snrOut << " dB out";
}

}  // namespace
