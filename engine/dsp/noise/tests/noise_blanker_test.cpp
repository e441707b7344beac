// The two impulse blankers on a carrier with impulses: what is blanked, what passes untouched,
// and the window blanker's fixed delay.
#include "engine/dsp/noise/noise_blanker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/dsp/noise/noise_blanker_vs.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "engine/dsp/framework/tests/signal_ops.h"
#include "testsupport/signal_gen.h"
#include "testsupport/variants.h"

namespace {

using filtertest::BlockRig;

constexpr size_t kImpulseEvery = 997;

// A carrier of amplitude 1 with an impulse of `impulse` times its amplitude (in the carrier's
// phase) every 997 samples from sample 500.
std::vector<Vsp64fc> CarrierWithImpulses(size_t count, double impulse) {
    auto x = testsupport::complexTone(count, 1.0, 0.013);
    for (size_t n = 500; n < count; n += kImpulseEvery)
        x[n] = {x[n].re * impulse, x[n].im * impulse};
    return x;
}

bool IsImpulse(size_t n) { return n >= 500 && (n - 500) % kImpulseEvery == 0; }

TEST(NoiseBlanker, ZeroesImpulsesAboveTheThresholdAndPassesTheRest) {
    struct Case {
        int enabled;
        double level, impulse;
        bool blanked;
    };
    // Level -50: threshold at 10^0.25 = 1.78 times the average magnitude; -200: ten times.
    const Case cases[] = {
        {1, -50.0, 20.0, true},  {1, -50.0, 2.5, true},   {1, -50.0, 1.5, false},
        {1, -200.0, 20.0, true}, {1, -200.0, 5.0, false}, {0, -50.0, 20.0, false},
    };
    for (const Case& c : cases) {
        CDspNoiseBlanker nb(512);
        nb.SetEnabled(c.enabled);
        nb.SetLevel(c.level);
        nb.SetAverageCoeff(0.01);  // settles within a few hundred samples
        BlockRig rig(nb, 62.5);
        const auto x = CarrierWithImpulses(10000, c.impulse);
        const auto y = rig.Run(x);  // whole blocks only
        ASSERT_GT(y.size(), 9000u);
        for (size_t n = 500; n < y.size(); ++n) {
            const bool zero = y[n].re == 0.0 && y[n].im == 0.0;
            if (IsImpulse(n) && c.blanked) {
                ASSERT_TRUE(zero) << "level " << c.level << " impulse " << c.impulse << " at " << n;
            } else {
                ASSERT_TRUE(dsptest::SameSamples({y[n]}, {x[n]})) << c.level << " at " << n;
            }
        }
    }
}

TEST(NoiseBlankerVS, PassesASteadySignalDelayedBy24SamplesOnlyWhileEnabled) {
    CDspNoiseBlankerVS nb;
    nb.SetLevel(0.0);
    BlockRig rig(nb, 31.25, 512, 512);
    const auto x = testsupport::complexTone(4 * 512, 1.0, 0.001, 0.7);
    nb.SetEnabled(1);
    auto y = rig.Run(signalops::Piece(x, 0, 1024));
    for (size_t n = 100; n < y.size(); ++n) {
        ASSERT_NEAR(y[n].re, x[n - 24].re, 1e-12) << n;
        ASSERT_NEAR(y[n].im, x[n - 24].im, 1e-12) << n;
    }
    // Off from the next block: the newest samples, undelayed.
    nb.SetEnabled(0);
    y = rig.Run(signalops::Piece(x, 1024));
    EXPECT_TRUE(dsptest::SameSamples(y, signalops::Piece(x, 1024)));
}

// A spike is replaced by the mean of the 48-sample window, which includes the spike.
TEST(NoiseBlankerVS, ReplacesASpikeByTheWindowMean) {
    CDspNoiseBlankerVS nb;
    nb.SetEnabled(1);
    nb.SetLevel(0.0);
    BlockRig rig(nb, 31.25, 512, 512);
    std::vector<Vsp64fc> x(1024, Vsp64fc{0.5, -0.25});
    x[700] = {40.0, 30.0};
    const auto y = rig.Run(x);
    // The spike comes out 24 samples later, at the window mean: 0.5 + 39.5 / 48.
    const Vsp64fc mean = {0.5 + 39.5 / 48.0, -0.25 + 30.25 / 48.0};
    EXPECT_NEAR(y[724].re, mean.re, 1e-12);
    EXPECT_NEAR(y[724].im, mean.im, 1e-12);
    for (const Vsp64fc& v : y) EXPECT_LT(std::hypot(v.re, v.im), 1.5);
    // Far from the spike the signal passes unchanged.
    EXPECT_NEAR(y[600].re, 0.5, 1e-12);
    EXPECT_NEAR(y[800].im, -0.25, 1e-12);
}


// The AVX passes of the wide blanker against its SSE2 passes: the same samples (noise with
// impulses, a stretch of exact zeros) under every processor variant this machine runs give
// the same outputs to the bit, in pieces of odd and even lengths.
TEST(NoiseBlanker, GivesTheSameBitsUnderEveryProcessorVariant) {
    std::vector<Vsp64fc> x = testsupport::complexNoise(5000, 0.3, 3);
    for (size_t n = 200; n < x.size(); n += 331) x[n] = {x[n].re * 40.0, -x[n].im * 25.0};
    for (size_t n = 2000; n < 2300; ++n) x[n] = {0.0, 0.0};
    const int pieces[] = {10, 7, 1024};
    for (int piece : pieces) {
        std::vector<Vsp64fc> reference;
        testsupport::forEachRunnableVariant([&](int v) {
            CDspNoiseBlanker nb(1024);
            nb.SetEnabled(1);
            nb.SetLevel(-60.0);
            nb.SetAverageCoeff(0.01);
            BlockRig rig(nb, 2000.0, 1000, piece);
            const std::vector<Vsp64fc> y = rig.Run(x);
            if (v == kVspVariantSa) {
                reference = y;
                size_t blanked = 0;
                for (const Vsp64fc& s : y) blanked += s.re == 0.0 && s.im == 0.0;
                ASSERT_GT(blanked, 310u);  // the zeros and some of the impulses
            } else if (v > kVspVariantSa) {
                ASSERT_EQ(reference.size(), y.size());
                EXPECT_EQ(0, std::memcmp(reference.data(), y.data(), y.size() * sizeof(Vsp64fc)))
                    << "pieces of " << piece << ", variant " << testsupport::variantCode(v);
            }
        });
    }
}

}  // namespace
