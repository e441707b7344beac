// Orders 21 to 26 on every variant: a minute or more and several GiB, so labelled large.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fft/tests/fft_record.h"
#include "testsupport/random_vectors.h"
#include "testsupport/reference_fft.h"
#include "testsupport/variants.h"

namespace {

// Each order builds one input and its reference transform, then checks every variant this machine
// can run against that same reference.
TEST(FftForwardLarge, MatchesTheReferenceOnEveryVariant) {
    for (int32_t order = 21; order <= 26; ++order) {
        const std::vector<Vsp64fc> x = testsupport::randomComplex(size_t{1} << order, 2000 + order);
        const std::vector<fftref::CxL> ref = fftref::referenceFft(x.data(), order);
        // Variants the machine cannot run are skipped rather than failed.
        for (int v = 0; v < kVspVariantCount; ++v) {
            if (!testsupport::machineRunsVariant(v)) continue;
            ffttest::FftRecord rec(v, order, 1);
            ASSERT_EQ(rec.status(), vspStatusOk);
            std::vector<Vsp64fc> got(x.size());
            ASSERT_EQ(rec.forward(x.data(), got.data()), vspStatusOk);
            const fftref::FftError e =
                fftref::compareWith(got.data(), ref, std::ldexp(1.0L, -order));
            // Both bounds are relative: the RMS error over all bins must stay within 1e-15, and
            // the worst single bin within 5e-15.
            EXPECT_LE(e.relativeRms, 1e-15) << testsupport::variantCode(v) << " order " << order;
            EXPECT_LE(e.worstBin, 5e-15) << testsupport::variantCode(v) << " order " << order;
        }
    }
}

// The deepest decompositions: sm 26 splits three times, pt 26 and vb 26 twice.
TEST(FftForwardLarge, SplitsTheLargestOrdersIntoLevels) {
    struct Case {
        int variant;
        int levels;
    };
    // Each case pairs a variant with how many levels its order-26 record is expected to split
    // into.
    for (const Case c : {Case{kVspVariantSm, 3}, Case{kVspVariantPt, 2}, Case{kVspVariantVb, 2}}) {
        if (!testsupport::machineRunsVariant(c.variant)) continue;
        ffttest::FftRecord rec(c.variant, 26, 8);
        ASSERT_EQ(rec.status(), vspStatusOk);
        // The first `levels` entries of pTwdDepth must be set and the rest zero; for pt with 2
        // levels, depths 0 and 1 are nonzero and depth 2 is zero.
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(rec.spec()->pTwdDepth[d] != 0, d < c.levels) << c.variant << " depth " << d;
    }
}

}  // namespace
