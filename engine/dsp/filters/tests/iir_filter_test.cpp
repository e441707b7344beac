// The third-order Butterworth high-pass and the notch built on it, measured as filters: gain at
// and around the cut-off, removal of DC and of the notched tone, and the cut-off clamps.
#include "engine/dsp/filters/iir_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp/framework/tests/block_rig.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;
using filtertest::ComponentAmplitude;
using filtertest::Db;

// Steady-state gain in dB of `block` at f cycles per sample.
double GainDb(CDsp& block, double f) {
    BlockRig rig(block, 1.0);
    const std::vector<Vsp64fc> y = rig.Run(testsupport::complexTone(16000, 1.0, f));
    return Db(ComponentAmplitude(y, f, 8000));
}

// A third-order Butterworth is 3 dB down at its cut-off, flat a decade above it and falls
// 18 dB per octave below it (60 dB a decade). Below a cut-off of about 0.005 the stability
// margin of the design starts to show: 3.05 dB down at 0.003, 3.09 at 0.002.
TEST(HighPass3Butterworth, HasTheButterworthResponse) {
    for (double fc : {0.005, 0.01, 0.045}) {
        SCOPED_TRACE(fc);
        CDspHP3ButtCpxReal hp(500);
        hp.SetCutoff(fc);
        EXPECT_NEAR(GainDb(hp, fc), -3.01, 0.02);
        EXPECT_NEAR(GainDb(hp, -fc), -3.01, 0.02);
        EXPECT_NEAR(GainDb(hp, 10 * fc), 0.0, 0.01);
        EXPECT_NEAR(GainDb(hp, fc / 10), -60.0, 0.3);
    }
}

TEST(HighPass3Butterworth, RemovesAConstant) {
    CDspHP3ButtCpxReal hp(500);
    BlockRig rig(hp, 1.0);
    const std::vector<Vsp64fc> y = rig.Run(std::vector<Vsp64fc>(5000, Vsp64fc{1.0, -2.0}));
    // What is left is the response to the +-1e-10 alternation that keeps silence normal.
    for (size_t i = 4000; i < y.size(); ++i) {
        ASSERT_LT(std::hypot(y[i].re, y[i].im), 1e-9) << i;
    }
}

// Cut-offs outside (0, 0.5) would put poles on or beyond the unit circle (tan(pi fc) is 0 or
// infinite there); they are clamped into range and the filter stays stable.
TEST(HighPass3Butterworth, ClampsTheCutoffIntoAStableRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Vsp64fc> noise = testsupport::complexNoise(20000, 1.0, 11);
    struct Case {
        double requested, applied;
    };
    const Case cases[] = {
        {-0.1, CDspHP3ButtCpxReal::kMinCutoff}, {0.0, CDspHP3ButtCpxReal::kMinCutoff},
        {nan, CDspHP3ButtCpxReal::kMinCutoff},  {0.5, CDspHP3ButtCpxReal::kMaxCutoff},
        {3.0, CDspHP3ButtCpxReal::kMaxCutoff},  {0.25, 0.25}};
    for (const Case& c : cases) {
        CDspHP3ButtCpxReal hp(500);
        BlockRig rig(hp, 1.0);
        hp.SetCutoff(c.requested);
        EXPECT_EQ(hp.GetCutoff(), c.applied) << c.requested;
        const std::vector<Vsp64fc> y = rig.Run(noise);
        double peak = 0.0;
        for (const Vsp64fc& v : y) peak = std::fmax(peak, std::hypot(v.re, v.im));
        EXPECT_LT(peak, 20.0) << c.requested;  // noise of RMS 1 peaks near 5
    }
}

struct NotchCase {
    double notch;  // cycles per sample
    double width;  // high-pass cut-off
};

// The notch takes its tone out and passes a tone a quarter of the rate away.
TEST(BPFNotch, RemovesItsToneAndPassesOthers) {
    const NotchCase cases[] = {{0.125, 0.01}, {-0.3, 0.01}, {0.01, 0.005}, {0.2, 0.045}};
    for (const NotchCase& c : cases) {
        SCOPED_TRACE(c.notch);
        CDspBPFNotch notch;
        notch.SetFrequency(c.notch);
        notch.SetCutoff(c.width);
        EXPECT_LT(GainDb(notch, c.notch), -100.0);
        EXPECT_NEAR(GainDb(notch, c.notch + 0.25), 0.0, 0.01);
        EXPECT_NEAR(GainDb(notch, c.notch - 0.25), 0.0, 0.01);
        EXPECT_NEAR(GainDb(notch, c.notch + c.width), -3.01, 0.05);
    }
}

}  // namespace
