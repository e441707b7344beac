// The frequency shifters: accumulator steps, where a shift lands, phase continuity and the
// purity of the shifted tone.
#include "engine/dsp/filters/freq_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;

const CSinCosTable& Table() {
    static const CSinCosTable table;
    return table;
}

std::unique_ptr<CDspFreqShift> MakeShifter(bool table, int32_t realOutput = 0) {
    if (!table) {
        auto s = std::make_unique<CDspFreqShift>(500);
        s->SetRealOutput(realOutput);
        return s;
    }
    return std::make_unique<CDspTabFreqShift>(500, Table().GetCount(), Table().GetCos(),
                                              Table().GetSin(), realOutput);
}

TEST(SinCosTable, HoldsOnePeriodRoundedOnce) {
    const CSinCosTable& t = Table();
    ASSERT_EQ(t.GetCount(), 16384);
    // The quadrant points are exact; every entry is within one rounding of the true value.
    EXPECT_EQ(t.GetCos()[0], 1.0);
    EXPECT_EQ(t.GetSin()[4096], 1.0);
    EXPECT_EQ(t.GetCos()[8192], -1.0);
    EXPECT_EQ(t.GetSin()[12288], -1.0);
    for (int i = 0; i < t.GetCount(); ++i) {
        const long double a = 6.283185307179586476925286766559L * i / 16384;
        ASSERT_LE(std::fabs(t.GetCos()[i] - std::cos(a)), 1.12e-16L) << i;
        ASSERT_LE(std::fabs(t.GetSin()[i] - std::sin(a)), 1.12e-16L) << i;
    }
}

struct StepCase {
    double frequencyHz, shiftHz, rateKHz;
    uint32_t step;
};

// trunc(fraction of the rate x 2^32), two's complement when negative; shifts from half to the
// full rate alias to the negative shifts they are.
const StepCase kSteps[] = {
    {0.0, -1500.0, 31.25, 4294967296u - 206158430u},  // 0.048 x 2^32 = 206158430.208
    {0.0, 1500.0, 31.25, 206158430u},
    {1000.0, 500.0, 31.25, 206158430u},   // frequency and shift add
    {0.0, 15625.0, 31.25, 2147483648u},   // half the rate: every sample negated
    {0.0, 23437.5, 31.25, 3221225472u},   // 3/4 of the rate = -1/4
    {0.0, -23437.5, 31.25, 1073741824u},  // -3/4 = +1/4
    {0.0, 39062.5, 31.25, 1073741824u},   // 5/4 = +1/4
    {0.0, 31250.0, 31.25, 0u},            // the full rate: no shift
    {0.0, 1500.0, 0.0, 0u},               // rate not yet announced
};

TEST(TabFreqShift, StepsTheAccumulatorByTheShiftModuloTheRate) {
    for (const StepCase& c : kSteps) {
        CDspTabFreqShift s(512, 16384, Table().GetCos(), Table().GetSin(), 0);
        s.SetSampleRate(c.rateKHz);
        s.SetFrequency(c.frequencyHz);
        s.SetShift(c.shiftHz);
        EXPECT_EQ(s.GetPhaseStep(), c.step) << c.frequencyHz << " + " << c.shiftHz << " Hz";
    }
}

// A tone moved by each shift comes out where the shift, taken modulo the rate, puts it.
TEST(FreqShift, MovesAToneByTheShiftModuloTheRate) {
    const double kRateHz = 31250.0;
    const double kToneHz = 2000.0;
    const std::vector<Vsp64fc> x = testsupport::complexTone(8000, kRateHz, kToneHz);
    const double shifts[] = {1500.0, -1500.0, 15625.0, 23437.5, -23437.5, 39062.5, -4000.0};
    for (bool table : {false, true}) {
        for (double shift : shifts) {
            auto s = MakeShifter(table);
            BlockRig rig(*s, kRateHz / 1000.0);
            s->SetShift(shift);
            const double expected = std::remainder(kToneHz + shift, kRateHz);
            const double measured = testsupport::measureTone(rig.Run(x), kRateHz).frequencyHz;
            EXPECT_NEAR(measured, expected, 1e-3) << (table ? "table " : "") << shift << " Hz";
        }
    }
}

TEST(TabFreqShift, PassesTheInputWhenTheStepIsZero) {
    const std::vector<Vsp64fc> x = testsupport::complexNoise(1000, 1.0, 3);
    for (int32_t realOutput : {0, 1}) {
        auto s = MakeShifter(true, realOutput);
        BlockRig rig(*s, 31.25);
        s->SetShift(31250.0);
        const std::vector<Vsp64fc> y = rig.Run(x);
        ASSERT_EQ(y.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(y[i].re, x[i].re);
            ASSERT_EQ(y[i].im, realOutput == 1 ? x[i].re : x[i].im);
        }
        EXPECT_EQ(static_cast<CDspTabFreqShift&>(*s).GetPhaseAccumulator(), 0u);
    }
}

// A shift that is no finite number (a bad value from outside) mixes nothing, and the next
// valid shift works as if it had never come.
TEST(FreqShift, IgnoresAShiftThatIsNoNumber) {
    const double kRateHz = 31250.0;
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInfinity = std::numeric_limits<double>::infinity();
    const std::vector<Vsp64fc> x = testsupport::complexTone(4000, kRateHz, 2000.0);
    for (bool table : {false, true}) {
        for (double bad : {kNaN, kInfinity, -kInfinity}) {
            auto s = MakeShifter(table);
            BlockRig rig(*s, kRateHz / 1000.0);
            s->SetShift(bad);
            const std::vector<Vsp64fc> y = rig.Run(x);
            ASSERT_EQ(y.size(), x.size());
            for (size_t i = 0; i < x.size(); ++i) {
                ASSERT_EQ(y[i].re, x[i].re) << (table ? "table " : "") << bad << " at " << i;
                ASSERT_EQ(y[i].im, x[i].im) << (table ? "table " : "") << bad << " at " << i;
            }
            s->SetShift(1500.0);
            const double measured = testsupport::measureTone(rig.Run(x), kRateHz).frequencyHz;
            EXPECT_NEAR(measured, 3500.0, 1e-3) << (table ? "table " : "") << bad;
        }
    }
}

TEST(TabFreqShift, ResetsTheAccumulatorWhenTheRateBecomesZero) {
    CDspTabFreqShift s(500, 16384, Table().GetCos(), Table().GetSin(), 0);
    BlockRig rig(s, 31.25);
    s.SetShift(1234.0);
    rig.Run(std::vector<Vsp64fc>(500, Vsp64fc{1.0, 0.0}));
    ASSERT_NE(s.GetPhaseAccumulator(), 0u);
    rig.head.SetSampleRate(0.0);
    EXPECT_EQ(s.GetPhaseStep(), 0u);
    EXPECT_EQ(s.GetPhaseAccumulator(), 0u);
}

// Fed with a constant 1, a shifter outputs its oscillator. From sample to sample the phase
// must advance by the step of the shift in force, across block boundaries and through changes
// of frequency and shift: the oscillator never jumps. (The table shifter's step is the shift
// truncated to 2 pi / 2^32 radians per sample.)
TEST(FreqShift, KeepsItsPhaseContinuousAcrossBlocksAndRetuning) {
    const double kRateHz = 31250.0;
    const double retunes[][2] = {
        {0.0, 1234.5}, {-3000.0, 1234.5}, {-3000.0, 0.0}, {7777.0, -1500.0}};
    for (bool table : {false, true}) {
        auto s = MakeShifter(table);
        BlockRig rig(*s, kRateHz / 1000.0);
        Vsp64fc previous{1.0, 0.0};
        double stepRad = 0.0;  // the step that produced the sample after `previous`
        for (const auto& r : retunes) {
            s->SetFrequency(r[0]);
            s->SetShift(r[1]);
            const std::vector<Vsp64fc> y = rig.Run(std::vector<Vsp64fc>(1500, Vsp64fc{1.0, 0.0}));
            for (const Vsp64fc& v : y) {
                const double advance = std::atan2(previous.re * v.im - previous.im * v.re,
                                                  previous.re * v.re + previous.im * v.im);
                ASSERT_NEAR(std::remainder(advance - stepRad, 2.0 * M_PI), 0.0, 1e-8)
                    << (table ? "table " : "") << r[0] << " + " << r[1];
                ASSERT_NEAR(std::hypot(v.re, v.im), 1.0, 1e-7);
                previous = v;
                stepRad = 2.0 * M_PI * (r[0] + r[1]) / kRateHz;
            }
        }
    }
}

// The table oscillator against its phase truncation. With the first-order correction the
// complex path errs by at most (2 pi / 16384)^2 / 2 (-143 dB) per sample, spread over many
// spurs (measured: -158 dBc); the real output reads the truncated phase, whose sawtooth
// error of up to 2 pi / 16384 radians leaves spurs near -84 dBc.
TEST(TabFreqShift, KeepsSpursBelowTheirDesignLevels) {
    const double kRateHz = 62500.0;
    const std::vector<Vsp64fc> x = testsupport::complexTone(16000, kRateHz, 1000.0, 0.5);
    struct Path {
        int32_t realOutput;
        double maxSpurDbc;
    };
    for (const Path p : {Path{0, -140.0}, Path{1, -80.0}}) {
        CDspTabFreqShift s(500, 16384, Table().GetCos(), Table().GetSin(), p.realOutput);
        BlockRig rig(s, kRateHz / 1000.0);
        s.SetShift(3140.1592653);
        const std::vector<Vsp64fc> y = rig.Run(x);
        testsupport::SpurMeasurement spur;
        if (p.realOutput == 1) {
            std::vector<double> re(y.size());
            for (size_t i = 0; i < y.size(); ++i) {
                ASSERT_EQ(y[i].re, y[i].im);
                re[i] = y[i].re;
            }
            spur = testsupport::strongestSpur(re, kRateHz);
        } else {
            spur = testsupport::strongestSpur(y, kRateHz);
        }
        EXPECT_LT(spur.levelDbc, p.maxSpurDbc)
            << "real output " << p.realOutput << " at " << spur.frequencyHz << " Hz";
    }
}

}  // namespace
