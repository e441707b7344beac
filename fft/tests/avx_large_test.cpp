// The va and vb large road at its higher orders: 64 MiB and more per array, so labelled large.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/spec.h"
#include "fft/tests/avx_model.h"
#include "fft/tests/fft_record.h"
#include "testsupport/random_vectors.h"
#include "testsupport/variants.h"

namespace {

using ffttest::sameBits;

// Order 22 splits into 256 segments joined by four column passes, three of them general.
TEST(AvxLargeRoad, EightWaySplitMatchesTheScalarModelToTheBit) {
    for (const auto& [variant, fused] :
         {std::pair{kVspVariantVa, false}, std::pair{kVspVariantVb, true}}) {
        if (!testsupport::machineRunsVariant(variant)) continue;
        constexpr int32_t kOrder = 22;
        ffttest::FftRecord rec(variant, kOrder, 1);
        const FftSpec_64fc* spec = rec.spec();
        const std::vector<Vsp64fc> x = testsupport::randomComplex(size_t{1} << kOrder, 22);
        std::vector<Vsp64fc> y = x;
        ASSERT_EQ(rec.forwardInPlace(y.data()), vspStatusOk);
        std::vector<Vsp64fc> model = avxmodel::bitReversed(x.data(), kOrder);
        const FftSplit sp = fftLargeSplit(variant, kOrder);
        avxmodel::largeLevel(model.data(), kOrder, sp.split, sp.block,
                             fftTable<double>(spec, spec->pTwdTab),
                             fftTable<double>(spec, spec->pTwdDepth[0]), spec->normFactor, fused);
        EXPECT_TRUE(sameBits(y, model)) << testsupport::variantCode(variant);
    }
}

// Out of place on both sides of the copy threshold (blocks gathered from the source up to
// order 21, the source copied first above) and at the first two-level order: the in-place
// bits, the source untouched.
TEST(AvxLargeRoad, OutOfPlaceEqualsInPlace) {
    for (int variant : {kVspVariantVa, kVspVariantVb}) {
        if (!testsupport::machineRunsVariant(variant)) continue;
        for (int32_t order : {21, 22, 26}) {
            ffttest::FftRecord rec(variant, order, 1);
            const std::vector<Vsp64fc> x = testsupport::randomComplex(size_t{1} << order, order);
            std::vector<Vsp64fc> src = x, dst(x.size()), inPlace = x;
            ASSERT_EQ(rec.forward(src.data(), dst.data()), vspStatusOk);
            ASSERT_EQ(rec.forwardInPlace(inPlace.data()), vspStatusOk);
            EXPECT_TRUE(sameBits(dst, inPlace)) << testsupport::variantCode(variant) << order;
            EXPECT_TRUE(sameBits(src, x)) << testsupport::variantCode(variant) << order;
        }
    }
}

}  // namespace
