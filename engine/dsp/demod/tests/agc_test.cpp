// The AGC blocks measured from outside: the gain each applies, its attack and decay against
// their time constants, the look-ahead, the threshold's cap on the gain, the signal meter,
// and squelch and mute-above with their hysteresis.
#include "engine/dsp/demod/agc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/demod/db_convert.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "engine/dsp/framework/tests/signal_ops.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;
using signalops::Then;

constexpr double kRateHz = 7812.5;

// A signal-meter calibration of `calDb`: calibration offset, 10 dB attenuator, no converter,
// no preselector.
CDspAgcCalibration Calibration(double calDb) {
    CDspAgcCalibration c;
    c.smeterCalOffsetDb = calDb - 10.0;
    c.attenuatorIdx = 1;
    c.converterGainDb = 0.0;
    c.preselector = 0;
    return c;
}

// A muted AGC holding `calibration`.
std::unique_ptr<CDspAgcCtlMuted> MutedAgc(const CDspAgcCalibration& calibration) {
    auto agc = std::make_unique<CDspAgcCtlMuted>();
    agc->SetCalibration(calibration);
    return agc;
}

std::vector<Vsp64fc> Tone(size_t count, double amplitude) {
    return testsupport::complexTone(count, kRateHz, 310.0, amplitude);
}

double Magnitude(Vsp64fc v) { return std::sqrt(v.re * v.re + v.im * v.im); }

// Undoes the Drake limiter: the magnitude before it from the magnitude after it.
double BeforeLimiter(double m) { return std::tan(m / 0.44563384065730693) / 1.5707963267948966; }

// Gain in dB that output n received: |y[n]| / |x[n - delay]|.
std::vector<double> GainDb(const std::vector<Vsp64fc>& x, const std::vector<Vsp64fc>& y, int delay,
                           bool limiter = false) {
    std::vector<double> g(y.size(), 0.0);
    for (size_t n = delay; n < y.size(); ++n) {
        const double out = limiter ? BeforeLimiter(Magnitude(y[n])) : Magnitude(y[n]);
        g[n] = 20.0 * std::log10(out / Magnitude(x[n - delay]));
    }
    return g;
}

// Samples from `from` until |g - final| first falls below 1/e of |g[from] - final|.
int OneOverE(const std::vector<double>& g, size_t from, double finalDb) {
    const double start = std::fabs(g[from] - finalDb);
    for (size_t n = from; n < g.size(); ++n) {
        if (std::fabs(g[n] - finalDb) < start / std::exp(1.0)) return static_cast<int>(n - from);
    }
    return -1;
}

TEST(DbConvert, ConvertsAmplitudesAndBack) {
    EXPECT_EQ(LinearToDb(1.0), 0.0);
    EXPECT_DOUBLE_EQ(LinearToDb(10.0), 20.0);
    EXPECT_DOUBLE_EQ(LinearToDb(0.0), -1600.0);
    EXPECT_DOUBLE_EQ(DbToLinear(-20.0), 0.1);
    for (double db : {-130.0, -6.0, 0.0, 42.0}) EXPECT_NEAR(LinearToDb(DbToLinear(db)), db, 1e-12);
}

// Off, the gain is fixed at what a -48 dB signal would get: 42 dB for the -6 dB target,
// 18 dB for the digital -30 dB target; the output is the input 3 (plain) or 39 (main AGC)
// samples late.
TEST(AgcCtl, OffGivesTheFixedGainAfterTheLookAhead) {
    struct Case {
        bool muted, digital;
        int delay;
        double gainDb;
    };
    const Case cases[] = {{false, false, 3, 42.0}, {true, false, 39, 42.0}, {true, true, 39, 18.0}};
    const CDspAgcCalibration calibration = Calibration(-4.0);
    const auto x = testsupport::complexNoise(3000, 0.001, 5);
    for (const Case& c : cases) {
        std::unique_ptr<CDspAgcCtl> agc;
        if (c.muted) {
            auto m = MutedAgc(calibration);
            m->SetDigitalMode(c.digital ? 1 : 0);
            agc = std::move(m);
        } else {
            agc = std::make_unique<CDspAgcCtl>();
        }
        agc->SetMode(CDspAgcCtl::kOff);
        BlockRig rig(*agc, kRateHz / 1000.0);
        const auto y = rig.Run(x);
        const double g = std::pow(10.0, c.gainDb / 20.0);
        for (int n = 0; n < c.delay; ++n) EXPECT_EQ(Magnitude(y[n]), 0.0) << n;
        for (size_t n = c.delay; n < y.size(); ++n) {
            ASSERT_NEAR(y[n].re, x[n - c.delay].re * g, 1e-12) << c.delay << " at " << n;
            ASSERT_NEAR(y[n].im, x[n - c.delay].im * g, 1e-12) << c.delay << " at " << n;
        }
    }
}

// After a 20 dB drop the gain recovers exponentially with the speed's time constant; the
// meter settles on the new level.
TEST(AgcCtl, DecayFollowsTheTimeConstantOfEachSpeed) {
    struct Case {
        bool muted;
        int mode;
        double seconds;
    };
    const Case cases[] = {{true, CDspAgcCtl::kFast, 0.15},   {true, CDspAgcCtl::kMedium, 0.6},
                          {true, CDspAgcCtl::kSlow, 1.8},    {false, CDspAgcCtl::kFast, 0.15},
                          {false, CDspAgcCtl::kMedium, 0.6}, {false, CDspAgcCtl::kSlow, 1.8}};
    const CDspAgcCalibration calibration = Calibration(-4.0);
    for (const Case& c : cases) {
        std::unique_ptr<CDspAgcCtl> agc;
        if (c.muted) {
            auto m = MutedAgc(calibration);
            m->SetThreshold(1e-10);
            agc = std::move(m);
        } else {
            agc = std::make_unique<CDspAgcCtl>();
        }
        agc->SetMode(c.mode);
        // Whole blocks of the AGC, so that every sample comes out.
        constexpr size_t kBlock = 1024;
        BlockRig rig(*agc, kRateHz / 1000.0, kBlock, kBlock);
        const size_t step = 2 * kBlock;
        const size_t tail = (size_t(8 * c.seconds * kRateHz) / kBlock + 1) * kBlock;
        const auto x = Then(Tone(step, 1.0), Tone(tail, 0.1));
        const auto y = rig.Run(x);
        ASSERT_EQ(y.size(), x.size());
        const auto g = GainDb(x, y, c.muted ? 39 : 3);
        // The plain AGC measures |x| + 0.01.
        const double levelDb = c.muted ? -20.0 : LinearToDb(0.11);
        const double finalDb = -6.0 - levelDb;
        const double expected = c.seconds * kRateHz;
        EXPECT_NEAR(OneOverE(g, step, finalDb), expected, 0.1 * expected) << c.muted << c.mode;
        EXPECT_NEAR(g.back(), finalDb, 0.1) << c.muted << c.mode;
        EXPECT_NEAR(agc->GetLevel(), levelDb, 0.2) << c.muted << c.mode;
        EXPECT_NEAR(agc->GetPeakLevel(), levelDb, 0.2) << c.muted << c.mode;
        agc->Reset();
        EXPECT_EQ(agc->GetLevel(), -130.0);
        EXPECT_EQ(agc->GetPeakLevel(), -130.0);
    }
}

// Reset restarts the meters and keeps the control level: a steady signal keeps the gain it
// had reached (in Drake mode it would otherwise climb back over the rise time), and a silent
// block after the reset still shows the signal's level as its peak.
TEST(AgcCtl, ResetRestartsTheMetersAndKeepsTheGain) {
    struct Case {
        bool muted, drake;
        int delay;
        double levelDb;  // what the control level settles on for amplitude 0.1
    };
    const Case cases[] = {{false, false, 3, LinearToDb(0.11)},  // the plain AGC adds 0.01
                          {true, false, 39, -20.0},
                          {true, true, 39, -20.0}};
    constexpr double kRate = 15625.0;
    constexpr size_t kBlock = 1024;
    for (const Case& c : cases) {
        std::unique_ptr<CDspAgcCtl> agc;
        if (c.muted) {
            auto m = MutedAgc(Calibration(-4.0));
            m->SetDrakeMode(c.drake ? 1 : 0);
            agc = std::move(m);
        } else {
            agc = std::make_unique<CDspAgcCtl>();
        }
        agc->SetMode(CDspAgcCtl::kFast);
        BlockRig rig(*agc, kRate / 1000.0, kBlock, kBlock);
        const auto settle = testsupport::complexTone(16 * kBlock, kRate, 310.0, 0.1);
        const auto before = GainDb(settle, rig.Run(settle), c.delay, c.drake);
        ASSERT_NEAR(agc->GetPeakLevel(), c.levelDb, 0.01) << c.muted << c.drake;

        agc->Reset();
        EXPECT_EQ(agc->GetLevel(), -130.0);
        EXPECT_EQ(agc->GetPeakLevel(), -130.0);
        const auto x = testsupport::complexTone(2 * kBlock, kRate, 310.0, 0.1);
        const auto y = rig.Run(x);
        ASSERT_EQ(y.size(), x.size());
        // The delay line starts empty again; from then on the gain is the one reached before.
        for (int n = 0; n < c.delay; ++n) EXPECT_EQ(Magnitude(y[n]), 0.0) << n;
        const auto after = GainDb(x, y, c.delay, c.drake);
        for (size_t n = c.delay; n < after.size(); ++n) {
            ASSERT_NEAR(after[n], before.back(), 0.01) << c.muted << c.drake << " at " << n;
        }

        agc->Reset();
        // Silence only lets the level decay, by at most 0.2 dB over the first sample.
        rig.Run(std::vector<Vsp64fc>(kBlock));
        EXPECT_NEAR(agc->GetPeakLevel(), c.levelDb, 0.2) << c.muted << c.drake;
    }
}

// In Drake mode the gain follows a rise with the rise time as time constant and the limiter
// holds the output below 0.7 meanwhile; otherwise the attack is nearly immediate and the
// look-ahead takes the gain down before the step comes out, also after a long silence.
TEST(AgcCtlMuted, AttackFollowsTheRiseTimeOrActsBeforeTheStep) {
    struct Case {
        bool drake;
        double riseMs;
        size_t silence;  // samples of silence before the weak signal
        int maxAttack;   // samples to 1/e of the step
        double maxOutput;
    };
    const Case cases[] = {
        {true, 25.0, 0, 0, 0.7},
        {true, 100.0, 0, 0, 0.7},
        {false, 25.0, 0, 30, 0.6},
        {false, 25.0, 20000, 30, 0.6},
    };
    const CDspAgcCalibration calibration = Calibration(-4.0);
    for (const Case& c : cases) {
        CDspAgcCtlMuted agc;
        agc.SetCalibration(calibration);
        agc.SetThreshold(1e-10);
        agc.SetRiseTime(c.riseMs);
        agc.SetDrakeMode(c.drake ? 1 : 0);
        BlockRig rig(agc, kRateHz / 1000.0);
        const size_t step = c.silence + 3000;
        const auto x = Then(Then(std::vector<Vsp64fc>(c.silence), Tone(3000, 0.01)),
                            Tone(size_t(0.6 * kRateHz), 0.5));
        const auto y = rig.Run(x);
        const auto g = GainDb(x, y, 39, c.drake);
        const double finalDb = -6.0 - LinearToDb(0.5);
        const int attack = OneOverE(g, step, finalDb);
        if (c.drake) {
            const double expected = c.riseMs * 1e-3 * kRateHz;
            EXPECT_NEAR(attack, expected, 0.1 * expected) << c.riseMs;
        } else {
            EXPECT_LE(attack, c.maxAttack) << c.silence;
            // Before the step the weak signal had reached the target as well.
            EXPECT_NEAR(g[step - 1], -6.0 - LinearToDb(0.01), 0.1) << c.silence;
        }
        double peak = 0.0;
        for (size_t n = step; n < y.size(); ++n) peak = std::max(peak, Magnitude(y[n]));
        EXPECT_LT(peak, c.maxOutput) << c.drake << " " << c.silence;
    }
}

// The gain stops at 1 / floor, floor = threshold / (calibration offset, linear) * 1.414:
// signals below the threshold are not raised to the target.
TEST(AgcCtlMuted, ThresholdCapsTheGain) {
    struct Case {
        double threshold, amplitude;
    };
    const Case cases[] = {{1e-3, 1e-6}, {1e-3, 1e-3}, {1e-3, 0.5}, {1e-6, 1e-6}, {1e-6, 1e-3}};
    const CDspAgcCalibration calibration = Calibration(-4.0);
    for (const Case& c : cases) {
        CDspAgcCtlMuted agc;
        agc.SetCalibration(calibration);
        agc.SetThreshold(c.threshold);
        BlockRig rig(agc, kRateHz / 1000.0);
        const auto y = rig.Run(Tone(4000, c.amplitude));
        const double floor = c.threshold / DbToLinear(calibration.smeterCalOffsetDb) * 1.414;
        const double toTarget = c.amplitude / DbToLinear(-6.0);
        const double expected = c.amplitude / std::sqrt(floor * floor + toTarget * toTarget);
        EXPECT_NEAR(Magnitude(y.back()), expected, 1e-6 * expected)
            << c.threshold << " " << c.amplitude;
        EXPECT_LE(Magnitude(y.back()) / c.amplitude, 1.0 / floor);
    }
    CDspAgcCtlMuted agc;
    agc.SetCalibration(calibration);
    agc.SetThreshold(0.0);
    EXPECT_EQ(agc.GetThreshold(), 1e-10);
}

// A digital signal keeps its gain for 15 000 samples, then the gain ramps in dB over the next
// 15 000 towards the level measured then, when that lies more than 15 dB away.
TEST(AgcCtlMuted, DigitalModeRampsTheGainOver15000Samples) {
    const CDspAgcCalibration calibration = Calibration(-4.0);
    CDspAgcCtlMuted agc;
    agc.SetCalibration(calibration);
    agc.SetDigitalMode(1);
    BlockRig rig(agc, kRateHz / 1000.0);
    const auto x = Tone(32000, 0.01);  // -40 dB against the -30 dB target
    const auto g = GainDb(x, rig.Run(x), 39);
    EXPECT_NEAR(g[1000], -30.0, 1e-9);
    EXPECT_NEAR(g[14999], -30.0, 1e-9);
    EXPECT_NEAR(g[22500], -10.0, 0.05);
    EXPECT_NEAR(g[31000], 10.0, 0.05);
}

// Levels are calibrated as on the signal meter (here +6 dB). Each segment is long enough for
// the control level to settle; the state at its end is checked, and every block of the
// output is either wholly muted or not muted at all.
TEST(AgcCtlMuted, SquelchAndMuteAboveHaveHysteresisAndMuteWholeBlocks) {
    struct Segment {
        double levelDb;  // calibrated
        bool muted;
    };
    struct Case {
        bool squelch;  // else mute-above
        std::vector<Segment> segments;
    };
    // Both at -50 dB: the squelch closes below -50 and opens above -44; mute-above mutes
    // above -50 and releases below -56.
    const Case cases[] = {
        {true, {{-40, false}, {-60, true}, {-47, true}, {-42, false}, {-47, false}, {-60, true}}},
        {false, {{-60, false}, {-45, true}, {-53, true}, {-58, false}, {-53, false}, {-45, true}}},
    };
    constexpr double kCal = 6.0;
    constexpr size_t kBlock = 1024, kSegment = 8 * kBlock;
    const CDspAgcCalibration calibration = Calibration(kCal);
    for (const Case& c : cases) {
        CDspAgcCtlMuted agc;
        agc.SetCalibration(calibration);
        if (c.squelch) {
            agc.SetSquelch(1, -50);
        } else {
            agc.SetMuteAbove(1, -50);
        }
        BlockRig rig(agc, kRateHz / 1000.0, kBlock, kBlock);
        // The look-ahead ring starts empty: the first 39 outputs are silence in any case.
        size_t from = CDspAgcCtlMuted::kLookAhead;
        for (const Segment& s : c.segments) {
            const auto y = rig.Run(Tone(kSegment, DbToLinear(s.levelDb - kCal)));
            ASSERT_EQ(y.size(), kSegment);
            for (size_t b = 0; b < kSegment; b += kBlock) {
                size_t zeros = 0;
                for (size_t n = std::max(b, from); n < b + kBlock; ++n) {
                    zeros += Magnitude(y[n]) == 0.0;
                }
                const size_t samples = b + kBlock - std::max(b, from);
                EXPECT_TRUE(zeros == 0 || zeros == samples) << s.levelDb << " block " << b;
            }
            from = 0;
            EXPECT_EQ(Magnitude(y.back()) == 0.0, s.muted) << c.squelch << " " << s.levelDb;
            EXPECT_EQ(c.squelch ? agc.IsSquelchMuted() : agc.IsMuteAboveMuted(), s.muted)
                << c.squelch << " " << s.levelDb;
        }
    }
}

}  // namespace
