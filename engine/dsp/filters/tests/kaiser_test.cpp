// The Kaiser low-pass and band-pass blocks measured as filters: DC gain, the -6 dB band edges
// of a windowed-sinc design, stopband and mirror-band rejection, and the cut-off clamps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;
using filtertest::ComponentAmplitude;
using filtertest::Db;

constexpr size_t kCount = 6000;
constexpr size_t kSettled = 1000;  // past the longest filter (512 taps)

// Gain in dB at f cycles per sample for a complex tone.
double KaiserGainDb(CDsp& block, double f) {
    BlockRig rig(block, 1.0);
    return Db(ComponentAmplitude(rig.Run(testsupport::complexTone(kCount, 1.0, f)), f, kSettled));
}

// Gain in dB at f for a real tone in the real parts, with noise in the imaginary parts that
// the low-pass must ignore; the output is read from its real parts.
double RealGainDb(CDspKaiserLPFFir& lpf, double f) {
    std::vector<Vsp64fc> x = testsupport::complexNoise(kCount, 1.0, 5);
    const std::vector<double> tone = testsupport::realTone(kCount, 1.0, f);
    for (size_t i = 0; i < kCount; ++i) x[i].re = tone[i];
    BlockRig rig(lpf, 1.0);
    std::vector<Vsp64fc> y = rig.Run(x);
    for (Vsp64fc& v : y) v.im = 0.0;
    // A cosine of amplitude 1 is two exponentials of 1/2.
    return Db(2.0 * ComponentAmplitude(y, f, kSettled));
}

TEST(KaiserLowPass, PassesAConstantInTheRealPartsToBothComponents) {
    CDspKaiserLPFFir lpf;
    BlockRig rig(lpf, 31.25);
    const std::vector<Vsp64fc> y = rig.Run(std::vector<Vsp64fc>(2000, Vsp64fc{0.3, 0.7}));
    for (size_t i = 200; i < y.size(); ++i) {
        ASSERT_NEAR(y[i].re, 0.3, 1e-14) << i;
        ASSERT_EQ(y[i].im, y[i].re) << i;
    }
}

// The cut-off x is a fraction of half the rate: the -6 dB point of the design lies at x / 2
// cycles per sample, and beta 8 over 128 taps gives 80 dB from 0.025 cycles above it.
TEST(KaiserLowPass, PutsTheBandEdgeAtTheCutoff) {
    for (double x : {0.1, 0.3, 0.6}) {
        SCOPED_TRACE(x);
        CDspKaiserLPFFir lpf;
        lpf.SetCutoff(x);
        EXPECT_NEAR(RealGainDb(lpf, 0.25 * x), 0.0, 0.001);
        EXPECT_NEAR(RealGainDb(lpf, 0.5 * x), -6.02, 0.1);
        EXPECT_LT(RealGainDb(lpf, 0.5 * x + 0.025), -80.0);
        EXPECT_LT(RealGainDb(lpf, 0.5 * x + 0.1), -80.0);
    }
}

// A cut-off above half the rate would design an aliased sinc; one of 0 or below, or NaN,
// would divide 0 by 0. Both are clamped: above 1 designs as 1, the rest as the narrowest
// low-pass, which still has unit DC gain.
TEST(KaiserLowPass, ClampsTheCutoff) {
    const std::vector<Vsp64fc> noise = testsupport::complexNoise(2000, 1.0, 9);
    CDspKaiserLPFFir full, above;
    full.SetCutoff(1.0);
    above.SetCutoff(2.3);
    const std::vector<Vsp64fc> a = BlockRig(full, 1.0).Run(noise);
    const std::vector<Vsp64fc> b = BlockRig(above, 1.0).Run(noise);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].re, b[i].re) << i;

    for (double x : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        CDspKaiserLPFFir lpf;
        lpf.SetCutoff(x);
        const std::vector<Vsp64fc> y =
            BlockRig(lpf, 1.0).Run(std::vector<Vsp64fc>(3000, Vsp64fc{2.0, 0.0}));
        ASSERT_FALSE(y.empty());
        EXPECT_NEAR(y.back().re, 2.0, 1e-13) << x;
        EXPECT_LT(RealGainDb(lpf, 0.02), -40.0) << x;
    }
}

struct BandCase {
    int taps;
    double low, high;  // passband, cycles per sample
    double f;
    double minDb, maxDb;
};

// The passband filter: flat inside, -6 dB at both edges, and the mirror band (where a filter
// that were not complex would let the other sideband through) rejected. Beta 13 rejects
// beyond about 0.033 cycles past an edge with 128 taps, 0.008 with 512.
const BandCase kBands[] = {
    {128, 0.01, 0.05, 0.03, -0.01, 0.01},  // centre
    {512, 0.01, 0.05, 0.02, -0.01, 0.01},
    {128, 0.01, 0.05, 0.01, -6.2, -5.8},  // edges
    {128, 0.01, 0.05, 0.05, -6.2, -5.8},
    {128, 0.01, 0.05, -0.03, -300, -120},  // mirror band
    {128, 0.01, 0.05, -0.05, -300, -120},
    {128, 0.01, 0.05, 0.12, -300, -120},
    {512, 0.01, 0.05, -0.01, -300, -120},
    {512, 0.01, 0.05, -0.03, -300, -120},
    {512, 0.01, 0.05, -0.05, -300, -120},
    {512, 0.01, 0.05, 0.06, -300, -120},
    {256, -0.0456, -0.0072, -0.026, -0.01, 0.01},  // an LSB passband
    {256, -0.0456, -0.0072, -0.0072, -6.2, -5.8},
    {256, -0.0456, -0.0072, 0.026, -300, -120},
    {128, -0.1, 0.1, 0.0, -0.01, 0.01},  // symmetric: a plain low-pass
    {128, -0.1, 0.1, 0.1, -6.2, -5.8},
    {128, -0.1, 0.1, -0.1, -6.2, -5.8},
};

TEST(KaiserBandPass, PassesItsBandAndRejectsTheMirror) {
    for (const BandCase& c : kBands) {
        CDspKaiserBPFFir bpf(c.taps);
        bpf.SetPassband(c.low, c.high);
        const double g = KaiserGainDb(bpf, c.f);
        EXPECT_GE(g, c.minDb) << c.taps << " taps, " << c.low << ".." << c.high << " at " << c.f;
        EXPECT_LE(g, c.maxDb) << c.taps << " taps, " << c.low << ".." << c.high << " at " << c.f;
    }
}

TEST(KaiserBandPass, PassesAConstantUnchangedWhenTheBandIsCentred) {
    CDspKaiserBPFFir bpf(128);
    bpf.SetPassband(-0.02, 0.02);
    BlockRig rig(bpf, 62.5);
    const std::vector<Vsp64fc> y = rig.Run(std::vector<Vsp64fc>(2000, Vsp64fc{0.3, -0.7}));
    for (size_t i = 200; i < y.size(); ++i) {
        ASSERT_NEAR(y[i].re, 0.3, 1e-14) << i;
        ASSERT_NEAR(y[i].im, -0.7, 1e-14) << i;
    }
}

}  // namespace
