#include "engine/dsp/spectrum/spectrum_estimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "testsupport/signal_gen.h"

namespace {

// A strong bin keeps 0.92^2 of its power through the noise shaping: 20 log10 0.92 dB.
const double kShapingDb = 20.0 * std::log10(0.92);  // -0.7242 dB

std::vector<double> Spectrum(CFFT& fft) {
    fft.Transform();
    const double* db = fft.GetPowerDb();
    return {db, db + fft.GetFftSize()};
}

// One frame of fftSize x blocks samples through a fresh estimator.
std::vector<double> SpectrumOf(const std::vector<Vsp64fc>& frame, int fftSize, int blocks,
                               double smoothing = 0.0) {
    CFFT fft;
    EXPECT_EQ(fft.Init(fftSize, frame.data(), blocks), 1);
    fft.SetSmoothing(smoothing);
    return Spectrum(fft);
}

TEST(SpectrumEstimator, AcceptsPowersOfTwoUpTo2To20AndBlockCountsAboveZero) {
    struct Case {
        int size;
        int blocks;
        int result;
    };
    const Case kCases[] = {
        {2, 1, 1},
        {1024, 4, 1},
        {1, 1, 0},
        {0, 1, 0},
        {-1024, 1, 0},
        {3, 1, 0},
        {1000, 1, 0},
        {1 << 21, 1, 0},
        {1024, 0, 0},
        {1024, -1, 0},
        // Frames above 4 x 2^20 samples: no block count can make the window's size overflow.
        {1 << 20, 5, 0},
        {1 << 10, 1 << 22, 0},
        {1 << 12, 1 << 30, 0},
    };
    std::vector<Vsp64fc> input(4096, Vsp64fc{0.0, 0.0});
    for (const Case& c : kCases) {
        CFFT fft;
        EXPECT_EQ(fft.Init(c.size, input.data(), c.blocks), c.result) << c.size << "x" << c.blocks;
    }
    // The largest size is checked without building its 2^20-point transform.
    EXPECT_TRUE(CFFT::IsValidSize(1 << 20));
}

// A tone on a bin centre lands in its own bin, counted from N/2 for zero frequency, at its
// amplitude in dB (the window sums to N, so its coherent gain is 1 for every block count)
// less the 0.724 dB that the shaping takes from a strong bin.
TEST(SpectrumEstimator, PutsAToneInItsBinAtItsLevel) {
    struct Case {
        int size;
        int blocks;
        int bin;  // signed: negative frequencies below N/2
        double amplitude;
    };
    const Case kCases[] = {
        {1024, 1, 100, 0.1},  {1024, 1, -37, 1e-4}, {1024, 1, 0, 0.5},     {4096, 2, 1000, 0.01},
        {256, 4, -100, 1e-6}, {256, 4, 0, 1.0},     {16384, 1, 8191, 0.2},
    };
    for (const Case& c : kCases) {
        const double rate = c.size;  // 1 Hz per bin
        const auto frame =
            testsupport::complexTone(size_t(c.size) * c.blocks, rate, c.bin, c.amplitude, 0.3);
        const auto db = SpectrumOf(frame, c.size, c.blocks);
        const auto peak = std::max_element(db.begin(), db.end()) - db.begin();
        EXPECT_EQ(peak, c.size / 2 + c.bin) << c.size << "x" << c.blocks << " bin " << c.bin;
        // 0.1 gives -20.724 dB, 1e-6 gives -120.724 dB.
        EXPECT_NEAR(db[peak], 20.0 * std::log10(c.amplitude) + kShapingDb, 1e-4)
            << c.size << "x" << c.blocks << " bin " << c.bin;
    }
}

// An impulse in the middle of the frame spreads evenly over every bin. Its power per bin
// follows from the Hann window, w(i) = 0.5 - 0.5 cos(2 pi i / (N + 1)) scaled to sum N.
TEST(SpectrumEstimator, FindsTheNoiseFloorOfEqualLevelsAndKeepsThemFlat) {
    const int n = 2048;
    const int centre = n / 2;
    const double w =
        (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (centre + 1) / (n + 1))) * 2.0 * n / (n + 1);
    for (double levelDb : {-10.0, -63.02, -150.047, -199.99}) {
        const double power = std::pow(10.0, levelDb / 10.0);
        std::vector<Vsp64fc> frame(n, Vsp64fc{0.0, 0.0});
        frame[centre] = {std::sqrt(power) * n / w, 0.0};
        CFFT fft;
        ASSERT_EQ(fft.Init(n, frame.data(), 1), 1);
        fft.SetSmoothing(0.9);
        for (int f = 0; f < 5; ++f) {
            const auto db = Spectrum(fft);
            // The floor is found within one 0.05 dB histogram step of the level.
            EXPECT_NEAR(10.0 * std::log10(fft.GetNoiseFloor()), levelDb, 0.05) << levelDb;
            const auto [lo, hi] = std::minmax_element(db.begin(), db.end());
            EXPECT_LT(*hi - *lo, 1e-6) << levelDb << " frame " << f;
        }
    }
}

TEST(SpectrumEstimator, TheFirstFrameAfterASizeChangeIsNotSmoothed) {
    for (int size : {1024, 512}) {
        const auto a = testsupport::complexNoise(size, 0.01, 1);
        const auto b = testsupport::complexNoise(size, 1e-4, 2);
        std::vector<Vsp64fc> frame = testsupport::complexNoise(2 * size, 0.1, 5);
        CFFT fft;
        ASSERT_EQ(fft.Init(2 * size, frame.data(), 1), 1);
        fft.SetSmoothing(0.9);
        Spectrum(fft);
        std::copy(a.begin(), a.end(), frame.begin());
        ASSERT_EQ(fft.Init(size, frame.data(), 1), 1);
        EXPECT_EQ(Spectrum(fft), SpectrumOf(a, size, 1)) << size;
        std::copy(b.begin(), b.end(), frame.begin());
        EXPECT_NE(Spectrum(fft), SpectrumOf(b, size, 1)) << size;
    }
}

TEST(SpectrumEstimator, WithoutSmoothingEachFrameStandsAlone) {
    const int n = 1024;
    std::vector<Vsp64fc> frame = testsupport::complexNoise(n, 0.01, 3);
    CFFT fft;
    ASSERT_EQ(fft.Init(n, frame.data(), 1), 1);
    Spectrum(fft);
    Spectrum(fft);
    const auto quiet = testsupport::complexNoise(n, 1e-5, 4);
    std::copy(quiet.begin(), quiet.end(), frame.begin());
    EXPECT_EQ(Spectrum(fft), SpectrumOf(quiet, n, 1));
}

// Smoothing averages the noise hard but lets a strong signal follow within a few frames:
// a strong bin keeps only 0.2 of its past each frame.
TEST(SpectrumEstimator, SmoothingStillsTheNoiseAndFollowsASignal) {
    const int n = 1024;
    const int toneBin = 200;
    const double rate = n;
    struct Run {
        double noiseChangeDb;  // RMS change of the central noise bins over one frame
        double toneDb;         // the tone's bin after it dropped by 20 dB
    };
    auto run = [&](double smoothing) {
        std::vector<Vsp64fc> frame(n);
        CFFT fft;
        EXPECT_EQ(fft.Init(n, frame.data(), 1), 1);
        fft.SetSmoothing(smoothing);
        std::vector<double> previous, db;
        auto next = [&](int seed, double toneAmplitude) {
            const auto noise = testsupport::complexNoise(n, 1e-3, 100 + seed);
            const auto tone = testsupport::complexTone(n, rate, toneBin, toneAmplitude);
            for (int i = 0; i < n; ++i) {
                frame[i] = {noise[i].re + tone[i].re, noise[i].im + tone[i].im};
            }
            previous = db;
            db = Spectrum(fft);
        };
        for (int f = 0; f < 41; ++f) next(f, 0.1);
        double sum = 0.0;
        int count = 0;
        for (int k = n / 10; k < n * 9 / 10; ++k) {
            if (std::abs(k - (n / 2 + toneBin)) < 8) continue;
            sum += (db[k] - previous[k]) * (db[k] - previous[k]);
            ++count;
        }
        for (int f = 41; f < 49; ++f) next(f, 0.01);
        return Run{std::sqrt(sum / count), db[n / 2 + toneBin]};
    };
    const Run raw = run(0.0);
    const Run smoothed = run(1.0 - std::pow(2.0, -0.01 * 300));  // averaging value 300
    // Exponentially distributed bin powers change by several dB from frame to frame.
    EXPECT_GT(raw.noiseChangeDb, 3.0);
    EXPECT_LT(smoothed.noiseChangeDb, 0.5);
    const double toneDb = 20.0 * std::log10(0.01) + kShapingDb;
    EXPECT_NEAR(raw.toneDb, toneDb, 0.05);
    EXPECT_NEAR(smoothed.toneDb, toneDb, 0.05);
}

// With smoothing on, one frame holding a NaN or an infinity once left the smoothed spectrum
// NaN for good. That frame now comes out at the floor, the smoothing restarts, and after
// some hundred clean frames the estimator shows what its untouched twin shows. A smoothing
// strength that is no number or outside 0 .. below 1 is ignored.
TEST(SpectrumEstimator, SmoothingRecoversFromABadFrameAndRefusesBadStrengths) {
    constexpr int kSize = 256;
    constexpr int kFrames = 600;
    const std::vector<Vsp64fc> signal =
        testsupport::complexTone(kSize * kFrames, 1000.0, 62.5, 0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double poison : {nan, inf, -inf, 1e300}) {
        std::vector<Vsp64fc> frameA(kSize), frameB(kSize);
        CFFT a, b;
        ASSERT_EQ(a.Init(kSize, frameA.data(), 1), 1);
        ASSERT_EQ(b.Init(kSize, frameB.data(), 1), 1);
        a.SetSmoothing(0.5);
        b.SetSmoothing(0.5);
        for (const double refused : {nan, inf, -0.1, 1.0}) b.SetSmoothing(refused);
        std::vector<double> last(kSize, 0.0);
        for (int f = 0; f < kFrames; ++f) {
            std::copy_n(signal.begin() + f * kSize, kSize, frameA.begin());
            std::copy_n(signal.begin() + f * kSize, kSize, frameB.begin());
            if (f == 5) frameB[17] = {poison, 0.0};
            const std::vector<double> sa = Spectrum(a);
            const std::vector<double> sb = Spectrum(b);
            if (f > 6) {
                for (int k = 0; k < kSize; ++k) ASSERT_TRUE(std::isfinite(sb[k])) << f << " " << k;
            }
            if (f == kFrames - 1) {
                for (int k = 0; k < kSize; ++k)
                    EXPECT_NEAR(sa[k], sb[k], 0.05) << poison << " " << k;
            }
        }
    }
}

}  // namespace
