#include "engine/net/wavelet_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/net/wave_filter.h"
#include "testsupport/random_vectors.h"

namespace {

struct BandCase {
    int points;
    std::vector<int> lengths;  // len[1..7]: the values in each band of levels 0..6
};
const BandCase kBandCases[] = {
    {822, {415, 212, 110, 59, 34, 21, 15}},
    {206, {107, 58, 33, 21, 15, 12, 10}},
    {73, {41, 25, 17, 13, 11, 10, 9}},
    {1024, {516, 262, 135, 72, 40, 24, 16}},
};

TEST(WaveletTransform, BandLengthsHalveWithFilterOverhang) {
    CQmWaveBior filter;
    for (const auto& c : kBandCases) {
        CQmWaveletTransform t(&filter, 7, c.points);
        EXPECT_EQ(t.GetLength(0), c.points);
        for (int l = 0; l < 7; ++l) EXPECT_EQ(t.GetLength(l + 1), c.lengths[l]) << c.points;
        // Bands follow each other: the detail buffer and the approximation bands after the
        // signal.
        for (int l = 1; l < 7; ++l) {
            EXPECT_EQ(t.GetDetailBand(l) - t.GetDetailBand(l - 1), c.lengths[l - 1]);
            EXPECT_EQ(t.GetApproxBand(l) - t.GetApproxBand(l - 1), c.lengths[l - 1]);
        }
        EXPECT_EQ(t.GetApproxBand(0) - t.GetApproxBand(-1), c.points);
    }
}

// Each level reflects each end once, which needs as many inputs as the filter has taps.
TEST(WaveletTransform, SupportsPointCountsWhoseEveryLevelHoldsTheFilter) {
    EXPECT_TRUE(CQmWaveletTransform::SupportsPoints(73, 7, 10));
    EXPECT_FALSE(CQmWaveletTransform::SupportsPoints(72, 7, 10));  // level 6 would get 9
    EXPECT_TRUE(CQmWaveletTransform::SupportsPoints(10, 1, 10));
    EXPECT_FALSE(CQmWaveletTransform::SupportsPoints(9, 1, 10));
    EXPECT_FALSE(CQmWaveletTransform::SupportsPoints(0, 7, 10));
}

// Reference: A[k] = sum of F_AL[j] X~(2k + 2 - L + j), X~ the line reflected about each end
// sample (X~(-1) = X[1], X~(n) = X[n-2]), summed in the same order, so the results agree to
// the bit. Checked at the finest level and at the coarsest, whose input is only 10 values
// for 73 points.
TEST(WaveletTransform, ForwardExtendsEachEndWithoutRepeatingIt) {
    CQmWaveBior filter;
    const int taps = filter.GetTaps();
    for (const int points : {822, 206, 73}) {
        CQmWaveletTransform t(&filter, 7, points);
        const std::vector<double> line = testsupport::randomDoubles(points, 8, -130.0, -40.0);
        t.Forward(line.data());
        for (const int level : {0, 6}) {
            const double* x = t.GetApproxBand(level - 1);
            const int n = t.GetLength(level);
            auto extended = [&](int i) { return i < 0 ? x[-i] : i >= n ? x[2 * n - 2 - i] : x[i]; };
            for (int k = 0; k < t.GetLength(level + 1); ++k) {
                double a = 0.0;
                double d = 0.0;
                for (int j = 0; j < taps; ++j) {
                    a += filter.AnalysisLow()[j] * extended(2 * k + 2 - taps + j);
                    d += filter.AnalysisHigh()[j] * extended(2 * k + 2 - taps + j);
                }
                EXPECT_EQ(t.GetApproxBand(level)[k], a) << points << " " << level << " " << k;
                EXPECT_EQ(t.GetDetailBand(level)[k], d) << points << " " << level << " " << k;
            }
        }
    }
}

// The filters are given to 7 digits, so analysis followed by synthesis rebuilds the line to
// about 1e-7 of its scale; every band, the ends included, must take part.
TEST(WaveletTransform, InverseRebuildsTheLine) {
    CQmWaveBior filter;
    for (const int points : {822, 206, 73, 1024}) {
        CQmWaveletTransform t(&filter, 7, points);
        // Measured: 5.8e-7 of the line's range at every count.
        for (const uint64_t seed : {1u, 2u, 3u}) {
            std::vector<double> line = testsupport::randomDoubles(points, seed, -140.0, -20.0);
            t.Forward(line.data());
            const double* out = t.Inverse();
            double worst = 0.0;
            for (int i = 0; i < points; ++i) worst = std::max(worst, std::fabs(out[i] - line[i]));
            EXPECT_LT(worst / 140.0, 1e-6) << points << " seed " << seed;
        }
    }
}

// A constant line has no detail anywhere, the ends included: the extension repeats no
// sample, so the reflected window sees the same constant.
TEST(WaveletTransform, ConstantLineHasNoDetail) {
    CQmWaveBior filter;
    CQmWaveletTransform t(&filter, 7, 206);
    const std::vector<double> line(206, -100.0);
    t.Forward(line.data());
    for (int l = 0; l < 7; ++l) {
        for (int k = 0; k < t.GetLength(l + 1); ++k) {
            EXPECT_NEAR(t.GetDetailBand(l)[k], 0.0, 1e-3) << l << " " << k;
        }
    }
    // The low-pass filter's gain is sqrt(2) per level.
    EXPECT_NEAR(t.GetApproxBand(6)[0], -100.0 * std::pow(2.0, 3.5), 1e-2);
}

}  // namespace
