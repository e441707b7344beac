// The measurement helpers and signal generators, proven on signals whose answers are known
// in closed form.
#include "testsupport/dsp_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testsupport/signal_gen.h"

namespace {

using namespace testsupport;

// Amplitude ratio to decibels: 0.1 gives -20 dB, and 0.5 gives about -6.02 dB.
double db(double amplitude) { return 20.0 * std::log10(amplitude); }

// Adds over a's length, so b must be at least as long as a.
std::vector<Vsp64fc> sum(std::vector<Vsp64fc> a, const std::vector<Vsp64fc>& b) {
    for (size_t n = 0; n < a.size(); ++n) {
        a[n].re += b[n].re;
        a[n].im += b[n].im;
    }
    return a;
}

std::vector<double> sum(std::vector<double> a, const std::vector<double>& b) {
    for (size_t n = 0; n < a.size(); ++n) a[n] += b[n];
    return a;
}

// Tones off the bin grid, negative ones, a low level, and an odd length near half the rate: the
// frequency must come within a millionth of a bin and the level within 1e-4 dB.
TEST(MeasureTone, FindsFrequencyAndLevelOffTheBinGrid) {
    struct Case {
        bool real;
        size_t count;
        double rateHz, hz, amplitude, phase;
    };
    const Case cases[] = {
        {false, 4096, 48000.0, 1234.567, 1.0, 0.0}, {false, 4096, 48000.0, -9876.5, 0.25, 1.0},
        {false, 1000, 31250.0, 15000.3, 1e-3, 2.0},  // near rate/2, odd length
        {false, 8192, 2e6, -999'999.0, 3.0, 0.5},   {true, 4096, 48000.0, 1234.567, 1.0, 0.3},
        {true, 3000, 31250.0, 7777.7, 0.01, -2.0},
    };
    for (const Case& c : cases) {
        const ToneMeasurement m =
            c.real
                ? measureTone(realTone(c.count, c.rateHz, c.hz, c.amplitude, c.phase), c.rateHz)
                : measureTone(complexTone(c.count, c.rateHz, c.hz, c.amplitude, c.phase), c.rateHz);
        // The bin is rate / count: 48000 / 4096 gives 11.72 Hz, so the frequency bound is about
        // 1.2e-5 Hz.
        const double bin = c.rateHz / static_cast<double>(c.count);
        EXPECT_NEAR(m.frequencyHz, c.hz, 1e-6 * bin) << c.hz;
        // The level is the peak amplitude in dB, for real tones too, so a real cosine of amplitude
        // 1 reads 0 dB.
        EXPECT_NEAR(m.levelDb, db(c.amplitude), 1e-4) << c.hz;
        EXPECT_NEAR(m.amplitude / c.amplitude, 1.0, 1e-5) << c.hz;
    }
}

TEST(MeasureTone, StaysCloseInNoiseAndBesideAWeakerTone) {
    // rate / 8192 gives a 5.86 Hz bin; 3000.25 Hz is 512.04 bins, off the grid.
    const double rate = 48000.0, bin = rate / 8192;
    // Noise of rms 0.03 is 30.5 dB below the tone.
    const auto noisy = sum(complexTone(8192, rate, 3000.25, 1.0), complexNoise(8192, 0.03, 1));
    const ToneMeasurement m = measureTone(noisy, rate);
    EXPECT_NEAR(m.frequencyHz, 3000.25, 0.01 * bin);
    EXPECT_NEAR(m.levelDb, 0.0, 0.05);

    // A -20 dB neighbour 12 bins away is outside the main lobe: it moves nothing.
    const auto pair = sum(complexTone(8192, rate, 3000.25, 1.0),
                          complexTone(8192, rate, 3000.25 + 12 * bin, 0.1));
    const ToneMeasurement p = measureTone(pair, rate);
    EXPECT_NEAR(p.frequencyHz, 3000.25, 1e-4 * bin);
    EXPECT_NEAR(p.levelDb, 0.0, 1e-3);
}

TEST(LevelAt, SeparatesPositiveAndNegativeFrequencies) {
    const double rate = 31250.0;
    // 2500 Hz at 31250 Hz over 4096 points is 327.68 bins, off the grid.
    const auto tone = complexTone(4096, rate, 2500.0, 0.5);
    EXPECT_NEAR(levelAtDb(tone, rate, 2500.0), db(0.5), 1e-6);
    // An analytic tone has nothing at -2500 Hz, and 10 bins away there is only the window's
    // leakage.
    EXPECT_LT(levelAtDb(tone, rate, -2500.0), -100.0);
    EXPECT_LT(levelAtDb(tone, rate, 2500.0 + 10 * rate / 4096), -95.0);
    // A real cosine also reads its full amplitude at +hz.
    EXPECT_NEAR(levelAtDb(realTone(4096, rate, 2500.0, 0.5), rate, 2500.0), db(0.5), 1e-6);
}

TEST(Sinad, MatchesTheKnownNoiseAndDistortionPower) {
    const double rate = 48000.0;
    const size_t n = 16384;
    // Complex: S = A^2, N = rms^2. Real: S = A^2 / 2.
    for (double noiseRms : {0.1, 0.01, 0.001}) {
        // Complex: S + N over N; for rms 0.1 that is 10 log10(1.01 / 0.01) = 20.04 dB.
        const double expected =
            10 * std::log10((1.0 + noiseRms * noiseRms) / (noiseRms * noiseRms));
        const auto x = sum(complexTone(n, rate, 1000.3, 1.0), complexNoise(n, noiseRms, 7));
        EXPECT_NEAR(sinadDb(x), expected, 0.2) << noiseRms;
        // Real: S is 0.5; for rms 0.01 that is 10 log10(0.5001 / 0.0001) = 36.99 dB.
        const double expectedReal =
            10 * std::log10((0.5 + noiseRms * noiseRms) / (noiseRms * noiseRms));
        const auto y = sum(realTone(n, rate, 1000.3, 1.0), realNoise(n, noiseRms, 8));
        EXPECT_NEAR(sinadDb(y), expectedReal, 0.2) << noiseRms;
    }
    // A third harmonic at -40 dBc and an offset (not counted for audio, even when it is
    // stronger than the tone): 40 dB.
    for (double offset : {0.3, 3.0}) {
        auto distorted = sum(realTone(n, rate, 1000.3, 1.0), realTone(n, rate, 3000.9, 0.01));
        // A DC offset of 0.3 or 3.0 is added; a harmonic of 0.01 on a tone of 1 gives 20 log10(1 /
        // 0.01) = 40 dB.
        for (double& v : distorted) v += offset;
        EXPECT_NEAR(sinadDb(distorted), 40.0, 0.01) << offset;
    }
    // A clean tone leaves only rounding.
    EXPECT_GT(sinadDb(complexTone(n, rate, 1000.3)), 150.0);
}

TEST(StrongestSpur, FindsASpurFarBelowTheTone) {
    struct Case {
        bool real;
        double toneHz, spurHz, spurDbc;
    };
    const double rate = 48000.0;
    const size_t n = 8192;
    // Bin 5.86 Hz: the spur's frequency must come within a thousandth of it, and its level within
    // 0.01 dB.
    const double bin = rate / n;
    const Case cases[] = {
        {false, 5000.1, -7000.7, -60.0},
        {false, 5000.1, 5000.1 + 8 * bin, -80.0},  // just outside the tone's main lobe
        {false, -3000.0, 3000.0, -120.0},          // an image far below the window's side lobes
        {true, 1000.3, 3000.9, -80.0},
        {true, 1000.3, 20000.0, -100.0},
    };
    for (const Case& c : cases) {
        // dBc to amplitude against a tone of 1: -60 gives 1e-3, and -120 gives 1e-6.
        const double a = std::pow(10.0, c.spurDbc / 20.0);
        const SpurMeasurement s =
            c.real ? strongestSpur(sum(realTone(n, rate, c.toneHz), realTone(n, rate, c.spurHz, a)),
                                   rate)
                   : strongestSpur(sum(complexTone(n, rate, c.toneHz),
                                       complexTone(n, rate, c.spurHz, a, 1.0)),
                                   rate);
        EXPECT_NEAR(s.frequencyHz, c.spurHz, 1e-3 * bin) << c.spurHz;
        EXPECT_NEAR(s.levelDbc, c.spurDbc, 0.01) << c.spurHz;
    }
}

TEST(SignalGen, ModulatedSignalsHaveTheirTextbookSpectra) {
    // A bin of 62500 / 8192 = 7.63 Hz; 5000 and 1000 Hz are 655.36 and 131.07 bins, both off the
    // grid.
    const double rate = 62500.0, carrier = 5000.0, audio = 1000.0;
    const size_t n = 8192;

    // AM, depth 0.6: carrier 1, sidebands 0.3 each.
    const auto am = amSignal(n, rate, carrier, audio, 0.6, 2.0);
    // With amplitude 2, the carrier reads db(2) = 6.02 dB and each sideband 2 * 0.6 / 2 = 0.6, or
    // -4.44 dB.
    EXPECT_NEAR(levelAtDb(am, rate, carrier), db(2.0), 1e-4);
    EXPECT_NEAR(levelAtDb(am, rate, carrier - audio), db(0.6), 1e-4);
    EXPECT_NEAR(levelAtDb(am, rate, carrier + audio), db(0.6), 1e-4);
    // AM by one cosine has no second-order line, so carrier + 2 audio holds only leakage.
    EXPECT_LT(levelAtDb(am, rate, carrier + 2 * audio), -90.0);

    // FM, index 2.4: the k-th line is |J_k(2.4)|; J_0 is nearly a zero of the carrier.
    const double beta = 2.4;
    // A deviation of beta * audio, 2400 Hz, gives an index of 2400 / 1000 = 2.4 in fmSignal.
    const auto fm = fmSignal(n, rate, carrier, audio, beta * audio);
    for (int k = -4; k <= 4; ++k) {
        // J_-k equals (-1)^k J_k, so line -k has the magnitude of line k, and the order passed is
        // |k|.
        const double line = std::fabs(std::cyl_bessel_j(std::abs(k), beta));
        EXPECT_NEAR(levelAtDb(fm, rate, carrier + k * audio), db(line), 2e-3) << k;
    }
    // FM changes only the phase, so the RMS equals the default amplitude 1 up to rounding.
    EXPECT_NEAR(rms(fm), 1.0, 1e-12);

    // SSB: a two-tone upper sideband has nothing below the carrier; lower is its mirror.
    const auto usb = ssbSignal(n, rate, carrier, {700.0, 1900.0}, Sideband::kUpper, 0.5);
    const auto lsb = ssbSignal(n, rate, carrier, {700.0, 1900.0}, Sideband::kLower, 0.5);
    for (double a : {700.0, 1900.0}) {
        EXPECT_NEAR(levelAtDb(usb, rate, carrier + a), db(0.5), 1e-4);
        EXPECT_LT(levelAtDb(usb, rate, carrier - a), -90.0);
        EXPECT_NEAR(levelAtDb(lsb, rate, carrier - a), db(0.5), 1e-4);
        EXPECT_LT(levelAtDb(lsb, rate, carrier + a), -90.0);
    }
    // The suppressed carrier itself reads below -90 dB.
    EXPECT_LT(levelAtDb(usb, rate, carrier), -90.0);
}

TEST(SignalGen, TonesStartAtTheirPhase) {
    const auto c = complexTone(5, 8000.0, 1000.0, 2.0, 0.5);
    const auto r = realTone(5, 8000.0, 1000.0, 2.0, 0.5);
    for (size_t n = 0; n < 5; ++n) {
        // Expected phase from the plain formula: at 1000 Hz and a rate of 8000 Hz, each sample
        // adds pi / 4 rad.
        const double p = 0.5 + 2 * M_PI * 1000.0 * n / 8000.0;
        EXPECT_NEAR(c[n].re, 2 * std::cos(p), 1e-14);
        EXPECT_NEAR(c[n].im, 2 * std::sin(p), 1e-14);
        EXPECT_NEAR(r[n], 2 * std::cos(p), 1e-14);
    }
}

TEST(SignalGen, NoiseIsSeededGaussianOfTheAskedRms) {
    const size_t n = 100000;
    // 100000 samples give the mean, rms, one-sigma share and kurtosis statistical errors well
    // inside their tolerances, such as 0.0016 for the mean.
    const auto a = realNoise(n, 0.5, 42);
    EXPECT_EQ(a, realNoise(n, 0.5, 42));
    EXPECT_NE(a, realNoise(n, 0.5, 43));
    EXPECT_NEAR(rms(a), 0.5, 0.005);
    double mean = 0.0, within = 0.0, fourth = 0.0;
    for (double v : a) {
        mean += v;
        within += std::fabs(v) < 0.5 ? 1.0 : 0.0;
        // The fourth moment of v / sigma, which is 3 for a Gaussian.
        fourth += std::pow(v / 0.5, 4);
    }
    EXPECT_NEAR(mean / n, 0.0, 0.005);
    EXPECT_NEAR(within / n, 0.6827, 0.005);  // one sigma
    EXPECT_NEAR(fourth / n, 3.0, 0.1);       // Gaussian kurtosis

    const auto z = complexNoise(n, 2.0, 42);
    EXPECT_NEAR(rms(z), 2.0, 0.02);
    double re = 0.0, im = 0.0, cross = 0.0;
    for (const Vsp64fc& v : z) {
        re += v.re * v.re;
        im += v.im * v.im;
        cross += v.re * v.im;
    }
    // Equal power in re and im, and no correlation between them.
    EXPECT_NEAR(re / im, 1.0, 0.02);
    EXPECT_NEAR(cross / n, 0.0, 0.02);
}

}  // namespace
