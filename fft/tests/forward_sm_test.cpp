// The SSSE3+MOVBE variant's own kernels: its small kernels against the packed ones where the
// bits must agree, its permutations, passes and merge on their own, and its roads on both
// sides of every boundary with data at any double alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fft/kernels/kernels_sm.h"
#include "fft/small_kernels.h"
#include "fft/spec.h"
#include "fft/table_builders.h"
#include "fft/tests/fft_record.h"
#include "testsupport/guarded_buffer.h"
#include "testsupport/random_vectors.h"
#include "testsupport/reference_fft.h"
#include "testsupport/variants.h"

namespace {

using ffttest::FftRecord;
using ffttest::reversedBits;
using ffttest::sameBits;

class SmFft : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::machineRunsVariant(kVspVariantSm))
            GTEST_SKIP() << "this machine cannot run the sm variant";
    }
};

// Points at 8 bytes past a 16-byte boundary: the kernels may assume the alignment of a double
// and nothing more.
class OffsetPoints {
public:
    explicit OffsetPoints(size_t n) : storage_(n + 1) {}
    Vsp64fc* data() {
        return reinterpret_cast<Vsp64fc*>(reinterpret_cast<uint8_t*>(storage_.data()) + 8);
    }

private:
    std::vector<Vsp64fc> storage_;
};

// The strided twiddle table of one order, from the stored sines up to order 10 and from the
// variant's computed ones above.
std::vector<double> strideTwiddles(int32_t order) {
    const int32_t n = 1 << order;
    std::vector<double> tw(6 * (n / 4 + 1) + 8);
    const double* sines = own_vsp_FftSinTab1024;
    int32_t sinOrder = kFftStoredSinOrder;
    std::vector<double> computed;
    if (order > kFftStoredSinOrder) {
        computed.resize(n / 4 + 16);
        uint8_t* at = fftA64(reinterpret_cast<uint8_t*>(computed.data()));
        sm_ownFftInitSinTab(order, at);
        sines = reinterpret_cast<const double*>(at);
        sinOrder = order;
    }
    sm_ownFftInitTwiddles(order, sines, sinOrder, reinterpret_cast<uint8_t*>(tw.data()));
    return tw;
}

const FftSmallKernel& smallEntry(int variant, int32_t order, bool scaled) {
    return own_vsp_FftFwdSmallTab[kFftSmallTabBase[variant] + order + (scaled ? 6 : 0)];
}

// Orders 0, 1 and 2 unscaled and 0 and 1 scaled compute exactly what the packed kernels of
// sa compute; every order gives exact results for the inputs whose transform needs no
// rounding, in place and at any alignment.
TEST_F(SmFft, SmallKernelsKeepTheExactCases) {
    struct Same {
        int32_t order;
        bool scaled;
    };
    for (const Same c :
         {Same{0, false}, Same{1, false}, Same{2, false}, Same{0, true}, Same{1, true}}) {
        const size_t n = size_t{1} << c.order;
        const std::vector<Vsp64fc> x = testsupport::randomComplex(n, 40 + c.order);
        std::vector<Vsp64fc> sa(n), sm(n);
        if (c.scaled) {
            smallEntry(kVspVariantSa, c.order, true).scaled(x.data(), sa.data(), 0.3);
            smallEntry(kVspVariantSm, c.order, true).scaled(x.data(), sm.data(), 0.3);
        } else {
            smallEntry(kVspVariantSa, c.order, false).plain(x.data(), sa.data());
            smallEntry(kVspVariantSm, c.order, false).plain(x.data(), sm.data());
        }
        EXPECT_TRUE(sameBits(sa.data(), sm.data(), n)) << c.order << " scaled " << c.scaled;
    }

    for (int32_t order = 0; order <= 5; ++order) {
        const size_t n = size_t{1} << order;
        const double factor = 1.0 / static_cast<double>(n);
        OffsetPoints ones(n), impulse(n);
        for (size_t i = 0; i < n; ++i) {
            ones.data()[i] = {1.0, 1.0};
            impulse.data()[i] = {i == 0 ? 0.75 : 0.0, i == 0 ? -3.5 : 0.0};
        }
        smallEntry(kVspVariantSm, order, true).scaled(ones.data(), ones.data(), factor);
        smallEntry(kVspVariantSm, order, false).plain(impulse.data(), impulse.data());
        for (size_t k = 0; k < n; ++k) {
            const Vsp64fc one = k == 0 ? Vsp64fc{1.0, 1.0} : Vsp64fc{0.0, 0.0};
            EXPECT_TRUE(ones.data()[k].re == one.re && ones.data()[k].im == one.im)
                << "ones, order " << order << " bin " << k;
            EXPECT_TRUE(impulse.data()[k].re == 0.75 && impulse.data()[k].im == -3.5)
                << "impulse, order " << order << " bin " << k;
        }
    }
}

// The permutations against the definition, on both sides of the 4-point minimum and on the
// 1024-point block: in place, out of place, and twice in place giving back the input.
TEST_F(SmFft, SwapListPermutationsReverseTheIndexBits) {
    for (int32_t order = 0; order <= 14; ++order) {
        const int32_t n = 1 << order;
        std::vector<int32_t> list(n / 4 + 16);
        sm_ownFftInitBitRevPairs(order, reinterpret_cast<uint8_t*>(list.data()));
        const std::vector<Vsp64fc> x = testsupport::randomComplex(n, 60 + order);
        std::vector<Vsp64fc> copied(n), inPlace = x;
        sm_ownFftBitRevCopy(x.data(), copied.data(), n, list.data());
        sm_ownFftBitRevInPlace(inPlace.data(), n, list.data());
        size_t wrong = 0;
        for (int64_t p = 0; p < n; ++p)
            wrong += !sameBits(&copied[reversedBits(p, order)], &x[p], 1);
        EXPECT_EQ(wrong, 0u) << "order " << order;
        EXPECT_TRUE(sameBits(inPlace.data(), copied.data(), n)) << "order " << order;
        sm_ownFftBitRevInPlace(inPlace.data(), n, list.data());
        EXPECT_TRUE(sameBits(inPlace.data(), x.data(), n)) << "order " << order;
        if (order == 10) {
            std::vector<Vsp64fc> block = x;
            sm_ownFftBitRevBlock(block.data(), n, list.data());
            EXPECT_TRUE(sameBits(block.data(), copied.data(), n));
        }
    }
}

// The radix-4 passes complete the transforms of 4 to 4096 points, including the lengths the
// driver never passes (4 to 32: the first pass alone, the radix-2 step, the span-4 pass);
// merges of two and of four segments complete longer ones.
TEST_F(SmFft, PassesAndMergesCompleteTheTransform) {
    for (int32_t order = 2; order <= 12; ++order) {
        const int32_t n = 1 << order;
        std::vector<int32_t> list(n / 4 + 16);
        sm_ownFftInitBitRevPairs(order, reinterpret_cast<uint8_t*>(list.data()));
        const std::vector<double> tw = strideTwiddles(order);
        const std::vector<Vsp64fc> x = testsupport::randomComplex(n, 80 + order);
        OffsetPoints y(n);
        sm_ownFftBitRevCopy(x.data(), y.data(), n, list.data());
        sm_ownFftFwdRadix4(y.data(), n, tw.data());
        const fftref::FftError e =
            fftref::compareWith(y.data(), fftref::referenceFft(x.data(), order), 1.0L);
        EXPECT_LE(e.relativeRms, 1e-15) << "order " << order;
        EXPECT_LE(e.worstBin, 5e-15) << "order " << order;
    }

    // 1024 points as segments of 256 (two stages) and of 512 (one).
    constexpr int32_t kOrder = 10;
    constexpr int32_t kN = 1 << kOrder;
    std::vector<int32_t> list(kN / 4 + 16);
    sm_ownFftInitBitRevPairs(kOrder, reinterpret_cast<uint8_t*>(list.data()));
    std::vector<double> merge(kN / 2);
    for (int32_t j = 0; j < kN / 4; ++j) {
        const long double a = fftref::kTwoPi * j / kN;
        merge[2 * j] = static_cast<double>(cosl(a));
        merge[2 * j + 1] = static_cast<double>(-sinl(a));
    }
    const std::vector<Vsp64fc> x = testsupport::randomComplex(kN, 90);
    const std::vector<fftref::CxL> ref = fftref::referenceFft(x.data(), kOrder);
    for (int32_t segOrder : {8, 9}) {
        const int32_t seg = 1 << segOrder;
        const std::vector<double> tw = strideTwiddles(segOrder);
        std::vector<Vsp64fc> y(kN);
        sm_ownFftBitRevCopy(x.data(), y.data(), kN, list.data());
        for (int32_t s = 0; s < kN; s += seg) sm_ownFftFwdRadix4(y.data() + s, seg, tw.data());
        sm_ownFftFwdMerge(y.data(), kN, seg, merge.data());
        const fftref::FftError e = fftref::compareWith(y.data(), ref, 1.0L);
        EXPECT_LE(e.relativeRms, 1e-15) << "segments of " << seg;
        EXPECT_LE(e.worstBin, 5e-15) << "segments of " << seg;
    }
}

// On each side of every boundary between roads and methods (small | radix-4 | unsplit |
// whole-array bit reversal | blocks | split order 4 | copy first) an out-of-place call on
// data 8 bytes off a 16-byte boundary, next to inaccessible pages, gives the bits of the
// aligned in-place call and leaves its source alone; so does an in-place call on such data.
TEST_F(SmFft, EveryRoadIgnoresAlignmentAndPlacement) {
    for (int32_t order : {0, 5, 6, 12, 13, 14, 18, 19, 20}) {
        const size_t n = size_t{1} << order;
        const size_t bytes = n * sizeof(Vsp64fc);
        const std::vector<Vsp64fc> x = testsupport::randomComplex(n, 100 + order);
        FftRecord rec(kVspVariantSm, order, 1);
        ASSERT_EQ(rec.status(), vspStatusOk);
        std::vector<Vsp64fc> expect = x;
        ASSERT_EQ(rec.forwardInPlace(expect.data()), vspStatusOk);

        // src ends 8 bytes before a guard page, dst begins 8 bytes after one.
        testsupport::GuardedBuffer srcMem(bytes + 8),
            dstMem(bytes + 8, testsupport::GuardedBuffer::kGuardBefore);
        auto* src = srcMem.as<Vsp64fc>();
        auto* dst = reinterpret_cast<Vsp64fc*>(dstMem.data() + 8);
        std::memcpy(src, x.data(), bytes);
        ASSERT_EQ(rec.forward(src, dst), vspStatusOk);
        EXPECT_TRUE(sameBits(dst, expect.data(), n)) << "out of place, order " << order;
        EXPECT_TRUE(sameBits(src, x.data(), n)) << "source changed, order " << order;
        ASSERT_EQ(rec.forwardInPlace(src), vspStatusOk);
        EXPECT_TRUE(sameBits(src, expect.data(), n)) << "in place, order " << order;
    }
}

// With normFactor 1/sqrt(N), not a power of two at odd orders, the scaled transform is
// normFactor times the unscaled one: exactly on the radix-4 road, where the driver scales
// the finished result, and to rounding where the kernels scale partial results.
TEST_F(SmFft, ScaledIsTheNormFactorTimesTheUnscaled) {
    for (int32_t order : {1, 3, 5, 7, 12, 13, 15}) {
        const size_t n = size_t{1} << order;
        const std::vector<Vsp64fc> x = testsupport::randomComplex(n, 120 + order);
        FftRecord plain(kVspVariantSm, order, 8), scaled(kVspVariantSm, order, 4);
        std::vector<Vsp64fc> u = x, s = x;
        ASSERT_EQ(plain.forwardInPlace(u.data()), vspStatusOk);
        ASSERT_EQ(scaled.forwardInPlace(s.data()), vspStatusOk);
        const double f = scaled.spec()->normFactor;
        std::vector<fftref::CxL> expect(n);
        std::vector<Vsp64fc> product(n);
        for (size_t k = 0; k < n; ++k) {
            expect[k] = {static_cast<long double>(u[k].re) * f,
                         static_cast<long double>(u[k].im) * f};
            product[k] = {u[k].re * f, u[k].im * f};
        }
        EXPECT_LE(fftref::compareWith(s.data(), expect, 1.0L).relativeRms, 1e-15) << order;
        if (order >= 6 && order <= 12) {
            EXPECT_TRUE(sameBits(s.data(), product.data(), n)) << order;
        }
    }
}

}  // namespace
