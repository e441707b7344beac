// What the sa, sb and sc kernels promise beyond agreeing with the reference (forward_test.cpp):
// identical bits across the three variants, exact scaling, results that no alignment changes,
// and the layouts and permutations that the large orders build on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fft/kernels/sse/kernels_sse.h"
#include "fft/spec.h"
#include "fft/table_builders.h"
#include "fft/tests/fft_record.h"
#include "primitives/aligned_memory.h"
#include "testsupport/guarded_buffer.h"
#include "testsupport/random_vectors.h"
#include "testsupport/variants.h"

namespace {

using ffttest::FftRecord;
using ffttest::reversedBits;
using ffttest::sameBits;
using testsupport::CanaryBuffer;
using testsupport::machineRunsVariant;

constexpr int kSseVariants[] = {kVspVariantSa, kVspVariantSb, kVspVariantSc};

std::vector<Vsp64fc> inputOf(int32_t order) {
    return testsupport::randomComplex(size_t{1} << order, 300 + order);
}

// The transform of `x` by the variant's driver, in place, with the given flag.
std::vector<Vsp64fc> transformed(int variant, int32_t order, int32_t flag, std::vector<Vsp64fc> x) {
    FftRecord rec(variant, order, flag);
    EXPECT_EQ(rec.forwardInPlace(x.data()), vspStatusOk);
    return x;
}

class SseFft : public testing::Test {
protected:
    void SetUp() override {
        for (int v : kSseVariants)
            if (!machineRunsVariant(v)) GTEST_SKIP() << "this machine cannot run SSE4.1";
    }
};

// sa, sb and sc run the same operations in every kernel they share a road with: orders 0..13
// agree bit for bit among all three, 14..16 between sb and sc. The scaled result (flag 4:
// 1/sqrt(N), not a power of two at odd orders) is the unscaled one times normFactor exactly,
// since these roads scale once at the end.
TEST_F(SseFft, VariantsAgreeBitForBitAndScaleExactly) {
    for (int32_t order = 0; order <= 16; ++order) {
        const std::vector<Vsp64fc> x = inputOf(order);
        const double factor = 1.0 / std::sqrt(std::ldexp(1.0, order));
        std::vector<Vsp64fc> plain[kVspVariantCount], scaled[kVspVariantCount];
        for (int v : kSseVariants) {
            if (v == kVspVariantSa && order > 13) continue;
            plain[v] = transformed(v, order, kFftNoDivByAny, x);
            scaled[v] = transformed(v, order, kFftDivBySqrtN, x);
            std::vector<Vsp64fc> expect = plain[v];
            for (Vsp64fc& z : expect) z = {z.re * factor, z.im * factor};
            EXPECT_TRUE(sameBits(scaled[v], expect))
                << testsupport::variantCode(v) << " order " << order;
        }
        if (order <= 13) {
            EXPECT_TRUE(sameBits(plain[kVspVariantSa], plain[kVspVariantSb])) << order;
        }
        EXPECT_TRUE(sameBits(plain[kVspVariantSb], plain[kVspVariantSc])) << order;
        EXPECT_TRUE(sameBits(scaled[kVspVariantSb], scaled[kVspVariantSc])) << order;
    }
}

// Data 8 bytes off a 16-byte boundary (and at other offsets), in place and out of place, give
// the bits of the aligned in-place call on every road; nothing outside the arrays is written
// and an out-of-place source is left alone.
TEST_F(SseFft, AlignmentNeverChangesTheResult) {
    struct Case {
        int variant;
        int32_t order;
    };
    const Case cases[] = {
        {kVspVariantSa, 3},  {kVspVariantSa, 5},  {kVspVariantSa, 6},  {kVspVariantSa, 11},
        {kVspVariantSa, 14}, {kVspVariantSa, 15}, {kVspVariantSa, 16}, {kVspVariantSa, 17},
        {kVspVariantSb, 4},  {kVspVariantSb, 7},  {kVspVariantSb, 14}, {kVspVariantSb, 15},
        {kVspVariantSb, 17}, {kVspVariantSc, 2},  {kVspVariantSc, 12}, {kVspVariantSc, 16},
        {kVspVariantSc, 18},
    };
    struct Offsets {
        size_t src, dst;  // bytes past a 64-byte boundary; equal: in place
        bool inPlace;
    };
    const Offsets offsets[] = {
        {8, 8, true}, {40, 40, true}, {8, 0, false}, {0, 24, false}, {56, 8, false}};
    for (const Case c : cases) {
        const std::vector<Vsp64fc> x = inputOf(c.order);
        const size_t bytes = x.size() * sizeof(Vsp64fc);
        FftRecord rec(c.variant, c.order, kFftDivFwdByN);
        std::vector<Vsp64fc> expect = x;
        ASSERT_EQ(rec.forwardInPlace(expect.data()), vspStatusOk);
        for (const Offsets o : offsets) {
            CanaryBuffer src(bytes, o.src), dst(bytes, o.dst);
            std::memcpy(src.data(), x.data(), bytes);
            Vsp64fc* in = src.as<Vsp64fc>();
            Vsp64fc* out = o.inPlace ? in : dst.as<Vsp64fc>();
            ASSERT_EQ(rec.forward(in, out), vspStatusOk);
            const char* code = testsupport::variantCode(c.variant);
            EXPECT_TRUE(sameBits(out, expect.data(), x.size()))
                << code << " order " << c.order << " offsets " << o.src << "/" << o.dst;
            if (!o.inPlace) {
                EXPECT_TRUE(sameBits(in, x.data(), x.size())) << code << " order " << c.order;
            }
            EXPECT_TRUE(src.intact() && dst.intact()) << code << " order " << c.order;
        }
    }
}

// The small kernels directly: the scaled form is the plain one times any factor, bit for bit,
// in place or not; sa, sb and sc agree.
TEST_F(SseFft, SmallKernelsScaleTheirResultExactly) {
    using Plain = void (*)(const Vsp64fc*, Vsp64fc*);
    using Scaled = void (*)(const Vsp64fc*, Vsp64fc*, double);
    struct Kernel {
        int32_t order;
        Plain plain[3];
        Scaled scaled[3];
    };
    const Kernel kernels[] = {
        {0,
         {sa_ownFftFwdOrder0, sa_ownFftFwdOrder0, sa_ownFftFwdOrder0},
         {sa_ownFftFwdOrder0Scaled, sa_ownFftFwdOrder0Scaled, sa_ownFftFwdOrder0Scaled}},
        {1,
         {sa_ownFftFwdOrder1, sa_ownFftFwdOrder1, sa_ownFftFwdOrder1},
         {sa_ownFftFwdOrder1Scaled, sa_ownFftFwdOrder1Scaled, sa_ownFftFwdOrder1Scaled}},
        {2,
         {sa_ownFftFwdOrder2, sb_ownFftFwdOrder2, sc_ownFftFwdOrder2},
         {sa_ownFftFwdOrder2Scaled, sb_ownFftFwdOrder2Scaled, sc_ownFftFwdOrder2Scaled}},
        {3,
         {sa_ownFftFwdOrder3, sb_ownFftFwdOrder3, sc_ownFftFwdOrder3},
         {sa_ownFftFwdOrder3Scaled, sb_ownFftFwdOrder3Scaled, sc_ownFftFwdOrder3Scaled}},
        {4,
         {sa_ownFftFwdOrder4, sb_ownFftFwdOrder4, sc_ownFftFwdOrder4},
         {sa_ownFftFwdOrder4Scaled, sb_ownFftFwdOrder4Scaled, sc_ownFftFwdOrder4Scaled}},
        {5,
         {sa_ownFftFwdOrder5, sb_ownFftFwdOrder5, sc_ownFftFwdOrder5},
         {sa_ownFftFwdOrder5Scaled, sb_ownFftFwdOrder5Scaled, sc_ownFftFwdOrder5Scaled}},
    };
    for (const Kernel& k : kernels) {
        const std::vector<Vsp64fc> x = inputOf(k.order);
        const size_t n = x.size();
        std::vector<Vsp64fc> first(n);
        k.plain[0](x.data(), first.data());
        for (int v = 0; v < 3; ++v) {
            for (double factor : {0.1, 1.0 / 3.0, 1e-300}) {
                std::vector<Vsp64fc> plain(n), scaled = x;
                k.plain[v](x.data(), plain.data());
                k.scaled[v](scaled.data(), scaled.data(), factor);
                for (Vsp64fc& z : plain) z = {z.re * factor, z.im * factor};
                EXPECT_TRUE(sameBits(scaled, plain)) << "order " << k.order << " factor " << factor;
            }
            std::vector<Vsp64fc> inPlace = x;
            k.plain[v](inPlace.data(), inPlace.data());
            EXPECT_TRUE(sameBits(inPlace, first)) << "variant " << v << " order " << k.order;
        }
    }
}

// The tiled kernels (on both sides of the copy's switch at 32768 points, aligned and not) and
// the swap-list block kernel put point p at rev(p), exactly.
TEST_F(SseFft, BitReversalKernelsPermuteExactly) {
    for (int32_t order : {3, 4, 6, 9, 15, 16}) {
        const int32_t n = 1 << order;
        std::vector<uint8_t> table(4 * n + 64);
        sa_ownFftInitBitRevTab(order, table.data());
        const auto* tab = reinterpret_cast<const int32_t*>(table.data());
        const std::vector<Vsp64fc> x = inputOf(order);
        std::vector<Vsp64fc> expect(n);
        for (int32_t p = 0; p < n; ++p) expect[reversedBits(p, order)] = x[p];
        for (size_t offset : {0, 8}) {
            const size_t bytes = x.size() * sizeof(Vsp64fc);
            CanaryBuffer a(bytes, offset), b(bytes, 8 - offset);
            std::memcpy(a.data(), x.data(), bytes);
            sb_ownFftBitRevCopy(a.as<Vsp64fc>(), b.as<Vsp64fc>(), n, tab);
            EXPECT_TRUE(sameBits(b.as<Vsp64fc>(), expect.data(), n)) << order << " copy";
            sc_ownFftBitRevInPlace(a.as<Vsp64fc>(), n, tab);
            EXPECT_TRUE(sameBits(a.as<Vsp64fc>(), expect.data(), n)) << order << " in place";
            EXPECT_TRUE(a.intact() && b.intact()) << order;
        }
    }
    // A block-form table of order 16 ends with the swap list of order 10.
    std::vector<uint8_t> block(4 * (64 + 257) + 64);
    sa_ownFftInitBitRevBlk(16, 5, block.data());
    const std::vector<Vsp64fc> x = inputOf(10);
    std::vector<Vsp64fc> got = x;
    sa_ownFftBitRevBlock(got.data(), 1024, reinterpret_cast<const int32_t*>(block.data()) + 64);
    for (int32_t p = 0; p < 1024; ++p)
        ASSERT_TRUE(sameBits(&got[reversedBits(p, 10)], &x[p], 1)) << p;
}

// The radix-4 kernels on permuted data: sa's segment kernel and the sb and sc kernels give the
// same bits at every length; asked for the pair-split layout, they store exactly the values
// of the interleaved result, two points as re, re, im, im.
TEST_F(SseFft, PermutedPassesAgreeAndSplitPairs) {
    for (int32_t order = 4; order <= 16; ++order) {
        const int32_t n = 1 << order;
        auto* tw = reinterpret_cast<double*>(vspAlloc_8u(16 * n + 64));
        std::vector<uint8_t> sines;
        if (order <= kFftStoredSinOrder) {
            sb_ownFftInitTwiddles(order, own_vsp_FftSinTab1024, kFftStoredSinOrder,
                                  reinterpret_cast<uint8_t*>(tw));
        } else {
            sines.resize(8 * n + 128);
            sb_ownFftInitSinTab(order, sines.data());
            sb_ownFftInitTwiddles(order, reinterpret_cast<const double*>(fftA64(sines.data())),
                                  order, reinterpret_cast<uint8_t*>(tw));
        }
        uint8_t* work = vspAlloc_8u(16 * n);
        const std::vector<Vsp64fc> x = inputOf(order);
        std::vector<Vsp64fc> interleaved = x, split = x, sc = x, sa = x;
        sb_ownFftFwdRadix4(interleaved.data(), n, tw, work, 1);
        sb_ownFftFwdRadix4(split.data(), n, tw, work, 0);
        sc_ownFftFwdRadix4(sc.data(), n, tw, work, 1);
        EXPECT_TRUE(sameBits(sc, interleaved)) << order;
        if (order <= 13) {
            sa_ownFftFwdSegment(sa.data(), n, tw, work, 1);
            EXPECT_TRUE(sameBits(sa, interleaved)) << order;
        }
        for (int32_t p = 0; p < n; p += 2) {
            const Vsp64fc* s = &split[p];
            const Vsp64fc pair[2] = {{s[0].re, s[1].re}, {s[0].im, s[1].im}};
            ASSERT_TRUE(sameBits(pair, &interleaved[p], 2)) << order << " point " << p;
        }
        vspDealloc(work);
        vspDealloc(tw);
    }
}

}  // namespace
