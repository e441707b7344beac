// The half-band decimators and interpolators against the full filters their tables expand to,
// and against what each table promises: DC gain 1 and its stopband attenuation.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/dsp/filters/decimator.h"
#include "engine/dsp/filters/halfband_tables.h"
#include "engine/dsp/filters/interpolator.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;
using filtertest::ComponentAmplitude;
using filtertest::Db;

struct HalfBandCase {
    const char* name;
    const double* table;
    int taps;
    bool interpolator;
    // Stopband start in cycles per sample (of the input for a decimator, of the output for an
    // interpolator) and the attenuation from there to half the rate.
    double stopFrom;
    double attenuationDb;
    double dcTolerance;  // |sum of the taps - 1|, as designed
};

const HalfBandCase kTables[] = {
    {"HalfBand7A", HalfBand7A, 7, false, 0.4984375, 170, 1e-7},
    {"HalfBand7B", HalfBand7B, 7, false, 0.496875, 165, 1e-7},
    {"HalfBand7C", HalfBand7C, 7, false, 0.49375, 140, 1e-7},
    {"HalfBand11", HalfBand11, 11, false, 0.4875, 175, 1e-7},
    {"HalfBand15", HalfBand15, 15, false, 0.475, 170, 1e-7},
    {"HalfBand19", HalfBand19, 19, false, 0.45, 170, 1e-7},
    {"HalfBand27", HalfBand27, 27, false, 0.4, 145, 1e-7},
    {"HalfBand91", HalfBand91, 91, false, 0.3, 140, 1e-7},
    {"HalfBandInterp51", HalfBandInterp51, 51, true, 0.3, 85, 1e-4},
    {"HalfBandInterp15", HalfBandInterp15, 15, true, 0.4, 88, 1e-4},
    {"HalfBandInterp11", HalfBandInterp11, 11, true, 0.45, 104, 1e-4},
    {"HalfBandInterp7A", HalfBandInterp7A, 7, true, 0.475, 95, 1e-4},
    {"HalfBandInterp7B", HalfBandInterp7B, 7, true, 0.4875, 118, 1e-4},
};

// The N taps of the full filter: the compact table with a zero between its outer taps.
std::vector<double> Expand(const HalfBandCase& t) {
    const int k = (t.taps + 1) / 4;
    std::vector<double> h(t.taps, 0.0);
    for (int j = 0; j < k; ++j) {
        h[2 * j] = t.table[j];
        h[2 * k + 2 * j] = t.table[k + 1 + j];
    }
    h[2 * k - 1] = t.table[k];
    return h;
}

std::vector<Vsp64fc> Decimate(const HalfBandCase& t, const std::vector<Vsp64fc>& x) {
    CDspHBFDecimCpx block(250, t.taps, t.table);
    return BlockRig(block, 64.0).Run(x);
}

std::vector<Vsp64fc> Interpolate(const HalfBandCase& t, const std::vector<Vsp64fc>& x) {
    CDspHBFInterpCpx block(t.taps, 250, t.table);
    return BlockRig(block, 64.0).Run(x);
}

void ExpectSameSamples(const std::vector<Vsp64fc>& a, const std::vector<Vsp64fc>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].re, b[i].re) << "sample " << i;
        ASSERT_EQ(a[i].im, b[i].im) << "sample " << i;
    }
}

// The half-band kernels skip the zero taps but add the others in the full filter's order, so
// they match it to the bit, across block boundaries and pieces of any length.
TEST(HalfBand, EqualsTheFullFilterOfItsExpandedTable) {
    const std::vector<Vsp64fc> x = testsupport::complexNoise(4000, 1.0, 7);
    for (const HalfBandCase& t : kTables) {
        SCOPED_TRACE(t.name);
        const std::vector<double> full = Expand(t);
        if (!t.interpolator) {
            CDspDecimCpx generic(full.data(), t.taps, 250);
            CDspFirCpxReal fir(500, t.taps, full.data());
            const std::vector<Vsp64fc> everyOutput = BlockRig(fir, 64.0).Run(x);
            std::vector<Vsp64fc> everySecond;
            for (size_t i = 0; i < everyOutput.size(); i += 2)
                everySecond.push_back(everyOutput[i]);
            ExpectSameSamples(Decimate(t, x), everySecond);
            ExpectSameSamples(BlockRig(generic, 64.0).Run(x), everySecond);
        } else {
            // Zeros between the input samples, filtered, doubled.
            std::vector<Vsp64fc> stuffed(2 * x.size(), Vsp64fc{0.0, 0.0});
            for (size_t i = 0; i < x.size(); ++i) stuffed[2 * i] = x[i];
            CDspFirCpxReal fir(500, t.taps, full.data());
            std::vector<Vsp64fc> expected = BlockRig(fir, 64.0).Run(stuffed);
            for (Vsp64fc& v : expected) v = {2.0 * v.re, 2.0 * v.im};
            ExpectSameSamples(Interpolate(t, x), expected);
        }
    }
}

TEST(HalfBand, PassesAConstantWithUnitGain) {
    const std::vector<Vsp64fc> x(2000, Vsp64fc{0.75, -0.5});
    for (const HalfBandCase& t : kTables) {
        SCOPED_TRACE(t.name);
        const std::vector<Vsp64fc> y = t.interpolator ? Interpolate(t, x) : Decimate(t, x);
        ASSERT_EQ(y.size(), t.interpolator ? 2 * x.size() : x.size() / 2);
        // Even and odd outputs of an interpolator come from different taps: check both.
        for (size_t i = y.size() - 2; i < y.size(); ++i) {
            EXPECT_NEAR(y[i].re, 0.75, 0.75 * 2 * t.dcTolerance);
            EXPECT_NEAR(y[i].im, -0.5, 0.5 * 2 * t.dcTolerance);
        }
    }
}

// A decimator folds a tone at f onto 2f - 1 (cycles per output sample); an interpolator leaves
// an image of its output tone g at g - 1/2. Both must lie below the stopband attenuation
// wherever they come from the stopband.
TEST(HalfBand, AttenuatesItsStopbandAsDesigned) {
    const size_t kCount = 4000;
    for (const HalfBandCase& t : kTables) {
        for (double step : {0.0, 0.5, 1.0}) {
            const double stop = t.stopFrom + (0.5 - t.stopFrom) * step;
            for (double sign : {1.0, -1.0}) {
                double levelDb;
                if (!t.interpolator) {
                    const double f = sign * stop;
                    const std::vector<Vsp64fc> y =
                        Decimate(t, testsupport::complexTone(kCount, 1.0, f));
                    levelDb = Db(ComponentAmplitude(y, 2.0 * f, t.taps));
                } else {
                    // The output tone g whose image g - 1/2 lies at -stop.
                    const double g = sign * (0.5 - stop);
                    const std::vector<Vsp64fc> y =
                        Interpolate(t, testsupport::complexTone(kCount, 1.0, 2.0 * g));
                    levelDb = Db(ComponentAmplitude(y, g - 0.5, 2 * t.taps));
                }
                EXPECT_LT(levelDb, -t.attenuationDb) << t.name << " at " << sign * stop;
            }
        }
    }
}

TEST(HalfBand, ChangesTheRateAndKeepsBlockLengthsWithinCapacity) {
    CDspHBFDecimCpx decimator(512, 91, HalfBand91);
    CDspHBFInterpCpx interpolator(15, 32, HalfBandInterp15);
    BlockRig down(decimator, 2000.0);
    BlockRig up(interpolator, 31.25);
    EXPECT_EQ(down.recorder.GetSampleRate(), 1000.0);
    EXPECT_EQ(up.recorder.GetSampleRate(), 62.5);
    // The decimator's input block is twice the output block it is given.
    EXPECT_EQ(decimator.SetBlockLength(256), 0);
    EXPECT_EQ(decimator.GetInputBuffer()->GetBlockLength(), 512);
    for (int n : {513, 0, -1, INT_MAX / 2 + 1, INT_MAX}) {
        EXPECT_EQ(decimator.SetBlockLength(n), -1) << n;
        EXPECT_EQ(decimator.GetInputBuffer()->GetBlockLength(), 512) << n;
    }
    // The constructor refuses the same lengths: twice them would overflow an int. The block
    // is built without storage and takes no block length.
    for (int n : {INT_MAX / 2 + 1, INT_MAX, 0, -5}) {
        CDspHBFDecimCpx refused(n, 91, HalfBand91);
        EXPECT_LT(refused.GetInputBuffer()->GetCapacity(), 1) << n;
        EXPECT_EQ(refused.SetBlockLength(1), -1) << n;
    }
}

}  // namespace
