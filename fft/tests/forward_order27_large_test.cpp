// Order 27, the largest any variant accepts: 2 GiB per array, so labelled large, and checked
// against its exact transform rather than the long-double reference, which would need 8 GiB
// more. The input is a tone on bin k0 plus an impulse at sample m, whose transform is
// N a on bin k0 plus b e^(-2 pi i k m / N) on every bin k.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "fft/tests/fft_record.h"
#include "testsupport/variants.h"

namespace {

#ifndef TOLVANE_ORDER
constexpr int32_t kOrder = 27;
#else
constexpr int32_t kOrder = TOLVANE_ORDER;
#endif
constexpr int64_t kN = int64_t{1} << kOrder;
constexpr int32_t kLowBits = 14;

// e^(2 pi i t / N) for any whole t, as the product of two table entries computed with cosl
// and sinl (about 1e-19 each), so that 2^27 of them take seconds.
class Rotations {
public:
    Rotations() : low_(size_t{1} << kLowBits), high_(size_t{1} << (kOrder - kLowBits)) {
        const long double twoPi = 6.283185307179586476925286766559005768L;
        for (size_t j = 0; j < low_.size(); ++j) low_[j] = Turn(twoPi * j / kN);
        for (size_t j = 0; j < high_.size(); ++j) high_[j] = Turn(twoPi * (j << kLowBits) / kN);
    }
    void At(int64_t t, long double* re, long double* im) const {
        t &= kN - 1;
        const Cx& a = high_[static_cast<size_t>(t >> kLowBits)];
        const Cx& b = low_[static_cast<size_t>(t & ((int64_t{1} << kLowBits) - 1))];
        *re = a.re * b.re - a.im * b.im;
        *im = a.re * b.im + a.im * b.re;
    }

private:
    struct Cx {
        long double re, im;
    };
    static Cx Turn(long double angle) { return {cosl(angle), sinl(angle)}; }
    std::vector<Cx> low_, high_;
};

TEST(FftForwardLarge, Order27MatchesTheExactTransformOnEveryVariantThatAcceptsIt) {
    constexpr int64_t kTone = 12345677 & (kN - 1), kImpulseAt = 98765431 & (kN - 1);
    constexpr double kA = 0.5, kB = 0.75;
    const Rotations rotation;
    std::vector<Vsp64fc> x(kN);
    for (int64_t n = 0; n < kN; ++n) {
        long double re, im;
        rotation.At(kTone * n, &re, &im);
        x[n] = {static_cast<double>(kA * re), static_cast<double>(kA * im)};
    }
    x[kImpulseAt].re += kB;

    std::vector<Vsp64fc> got(kN);
    int accepted = 0;
    for (int v = 0; v < kVspVariantCount; ++v) {
        if (!testsupport::machineRunsVariant(v)) continue;
        int32_t spec = 0, init = 0, work = 0;
        const VspStatus query = ffttest::bodiesOf(v).query(kOrder, 8, 0, &spec, &init, &work);
        if (query == vspStatusBadFftOrder) continue;
        ASSERT_EQ(query, vspStatusOk) << testsupport::variantCode(v);
        ++accepted;
        ffttest::FftRecord rec(v, kOrder, 8);
        ASSERT_EQ(rec.status(), vspStatusOk) << testsupport::variantCode(v);
        ASSERT_EQ(rec.forward(x.data(), got.data()), vspStatusOk) << testsupport::variantCode(v);

        long double errorSquares = 0.0L, worst = 0.0L;
        for (int64_t k = 0; k < kN; ++k) {
            long double re, im;
            rotation.At(-kImpulseAt * k, &re, &im);
            re *= kB;
            im *= kB;
            if (k == kTone) re += kA * static_cast<long double>(kN);
            const long double e = hypotl(got[k].re - re, got[k].im - im);
            errorSquares += e * e;
            worst = std::max(worst, e);
        }
        // Against the transform's RMS, sqrt(a^2 N + b^2) by Parseval.
        const long double rmsSignal = sqrtl(kA * kA * static_cast<long double>(kN) + kB * kB);
        const double relativeRms = static_cast<double>(sqrtl(errorSquares / kN) / rmsSignal);
        const double relativeWorst = static_cast<double>(worst / rmsSignal);
        EXPECT_LE(relativeRms, 1e-15) << testsupport::variantCode(v);
        // The worst bin is the tone's, N a against an RMS of about sqrt(N) a: its rounding
        // error, a few ulp of N a, is some 1e-12 of the RMS at order 27.
        EXPECT_LE(relativeWorst, 1e-11) << testsupport::variantCode(v);
        std::printf("order %d %s: relative RMS error %.3g, worst bin %.3g\n", kOrder,
                    testsupport::variantCode(v), relativeRms, relativeWorst);
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
