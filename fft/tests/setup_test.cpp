/*
 * Checks record set-up and the table builders behind it. It covers argument checking with no
 * writes on failure, when an initialisation buffer is needed, the header fields and where the
 * record lands, the stored and computed sine tables, the forms of the bit-reversal tables, and the
 * twiddle layouts of medium orders and of large-order merge levels. Twiddle entries are compared
 * with exactTwiddle, which is W_f^t = exp(-2πi t/f) in long double, to an absolute 5e-16.
 * Large-order records are built through FftRecord and read back with fftTable at the offsets
 * stored in their header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fft/spec.h"
#include "fft/table_builders.h"
#include "fft/tests/fft_record.h"
#include "primitives/vmath/vmath.h"
#include "testsupport/reference_fft.h"
#include "testsupport/ulp.h"
#include "testsupport/variants.h"

namespace {

using ffttest::bodiesOf;
using ffttest::FftRecord;
using ffttest::reversedBits;
using testsupport::machineRunsVariant;

// W_f^t to long-double accuracy.
fftref::CxL exactTwiddle(int64_t f, int64_t t) {
    // Reducing t modulo f before the conversion keeps the angle in [0, 2π), so large exponents
    // such as p*i lose nothing. For example f = 16 and t = 20 give t % f = 4, angle π/2, W = (0,
    // -1).
    const long double a = fftref::kTwoPi * static_cast<long double>(t % f) / f;
    return {cosl(a), -sinl(a)};
}
// Tables hold the stored or computed sines to within a couple of units in the last place.
void expectTwiddle(double re, double im, int64_t f, int64_t t, const char* where) {
    const fftref::CxL w = exactTwiddle(f, t);
    EXPECT_NEAR(re, static_cast<double>(w.re), 5e-16) << where << " W_" << f << "^" << t;
    EXPECT_NEAR(im, static_cast<double>(w.im), 5e-16) << where << " W_" << f << "^" << t;
}

// Every case must fail, leave the result pointer at the sentinel and leave the spec bytes at 0xA5.
// The cases fix the order of the checks. A null result pointer wins over order 40 and flag 3. A
// bad order wins over a null spec. A null spec wins over flag 3. Flag 3 wins over a null init
// buffer. A null init buffer is refused at pt order 11 and va order 14.
TEST(FftSetup, ChecksEveryArgumentBeforeTouchingTheMemory) {
    struct Case {
        int variant;
        bool nullResult, nullSpec, nullInit;
        int32_t order, flag;
        VspStatus expected;
    };
    const Case cases[] = {
        {kVspVariantPt, true, true, true, 40, 3, vspStatusNullPointer},
        {kVspVariantPt, false, true, false, -1, 1, vspStatusBadFftOrder},
        {kVspVariantSa, false, false, false, 31, 1, vspStatusBadFftOrder},
        {kVspVariantPt, false, false, false, 27, 1, vspStatusBadFftOrder},
        {kVspVariantSm, false, false, false, 27, 1, vspStatusBadFftOrder},
        {kVspVariantSa, false, true, false, 8, 3, vspStatusNullPointer},
        {kVspVariantSa, false, false, true, 12, 3, vspStatusBadFftFlag},
        {kVspVariantVb, false, false, false, 4, 0, vspStatusBadFftFlag},
        {kVspVariantPt, false, false, false, 8, 16, vspStatusBadFftFlag},
        {kVspVariantPt, false, false, true, 11, 1, vspStatusNullPointer},
        {kVspVariantVa, false, false, true, 14, 8, vspStatusNullPointer},
    };
    for (const Case& c : cases) {
        // Only the spec bytes are compared afterwards; the init buffer is there so that a non-null
        // pointer can be passed.
        std::vector<uint8_t> spec(4096, 0xA5), init(4096, 0xA5);
        FftSpec_64fc sentinel{};
        FftSpec_64fc* record = &sentinel;
        EXPECT_EQ(bodiesOf(c.variant).setup(c.nullResult ? nullptr : &record, c.order, c.flag, 0,
                                            c.nullSpec ? nullptr : spec.data(),
                                            c.nullInit ? nullptr : init.data()),
                  c.expected)
            << c.variant << " order " << c.order << " flag " << c.flag;
        EXPECT_EQ(record, &sentinel);
        EXPECT_EQ(std::vector<uint8_t>(4096, 0xA5), spec) << "spec memory written on failure";
    }
}

// At each of these orders up to 10 the query reports no init bytes, and set-up succeeds with a
// null init pointer. By contrast, kSizes gives pt order 11 4224 init bytes.
TEST(FftSetup, NeedsAnInitialisationBufferOnlyForComputedSines) {
    struct Case {
        int variant;
        int32_t order;
    };
    for (const Case c : {Case{kVspVariantPt, 5}, Case{kVspVariantPt, 10}, Case{kVspVariantSa, 10},
                         Case{kVspVariantVb, 6}, Case{kVspVariantVa, 10}}) {
        int32_t specBytes = 0, initBytes = -1, workBytes = 0;
        ASSERT_EQ(bodiesOf(c.variant).query(c.order, 1, 0, &specBytes, &initBytes, &workBytes),
                  vspStatusOk);
        EXPECT_EQ(initBytes, 0);
        std::vector<uint8_t> spec(specBytes);
        FftSpec_64fc* record = nullptr;
        EXPECT_EQ(bodiesOf(c.variant).setup(&record, c.order, 1, 0, spec.data(), nullptr),
                  vspStatusOk)
            << c.variant << " order " << c.order;
    }
}

TEST(FftSetup, FillsTheHeader) {
    struct Case {
        int variant;
        int32_t order, flag;
        int32_t fwd, inv;
        double norm;
    };
    // The flag sets the scaling. Flag 8 scales neither way and gives normFactor 0. Flag 4 scales
    // both ways by 1/sqrt(N), e.g. 0.5 at order 2. Flag 1 scales forward only and flag 2 inverse
    // only, both by 2^-order, which is 1 at order 0.
    const Case cases[] = {
        {kVspVariantPt, 3, 8, 0, 0, 0.0},
        {kVspVariantSa, 2, 4, 1, 1, 0.5},
        {kVspVariantSb, 10, 1, 1, 0, 0x1p-10},
        {kVspVariantSm, 7, 2, 0, 1, 0x1p-7},
        {kVspVariantVa, 9, 4, 1, 1, 1.0 / std::sqrt(512.0)},
        {kVspVariantVb, 0, 1, 1, 0, 1.0},
    };
    for (const Case& c : cases) {
        // The record must land at fftA64(mem), the first 64-byte boundary at or above mem. Offset
        // 1 therefore puts it at the next boundary, which is why the storage has 64 spare bytes.
        for (size_t offset : {0, 1, 40, 63}) {
            int32_t specBytes = 0, initBytes = 0, workBytes = 0;
            ASSERT_EQ(
                bodiesOf(c.variant).query(c.order, c.flag, 0, &specBytes, &initBytes, &workBytes),
                vspStatusOk);
            std::vector<uint8_t> storage(specBytes + 64);
            uint8_t* mem = fftA64(storage.data()) + offset;
            // Filling with 0xEE after the pointers are taken means the zero reserved and table
            // fields must be written by set-up rather than left over from the buffer.
            std::memset(storage.data(), 0xEE, storage.size());
            FftSpec_64fc* r = nullptr;
            ASSERT_EQ(bodiesOf(c.variant).setup(&r, c.order, c.flag, 1234, mem, nullptr),
                      vspStatusOk);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(r), fftA64(mem));
            EXPECT_EQ(r->idCtx, 7);
            EXPECT_EQ(r->order, c.order);
            EXPECT_EQ(r->hint, 1234);
            EXPECT_EQ(r->variant, c.variant);
            EXPECT_EQ(r->fwdScaled, c.fwd);
            EXPECT_EQ(r->invScaled, c.inv);
            EXPECT_EQ(r->normFactor, c.norm) << c.variant << " order " << c.order;
            EXPECT_EQ(r->pTwdFullMerge, 0);
            EXPECT_EQ(r->reserved0[0] | r->reserved0[1] | r->reserved1[0] | r->reserved1[1] |
                          r->reserved2,
                      0);
            // Small means order 5 or less, or 6 or less for va and vb. Small records have no
            // bit-reversal table, and large ones keep it at offset 96. In these cases the work
            // size is zero for small records and for pt and sm.
            const bool small = c.order <= (c.variant >= kVspVariantVa ? 6 : 5);
            EXPECT_EQ(r->pBitRevTab, small ? 0 : 96);
            EXPECT_EQ(r->workBufSize == 0,
                      small || c.variant == kVspVariantPt || c.variant == kVspVariantSm);
        }
    }
}

// The stored table is a quarter wave of sin(2πi/1024) for i = 0..256. Index 128 is the angle π/4
// and index 256 is π/2, where the sine is exactly 1, so both are checked for exact bits.
TEST(FftSetup, StoredSineTableIsWithinOneUlp) {
    EXPECT_EQ(own_vsp_FftSinTab1024[0], 0.0);
    EXPECT_EQ(own_vsp_FftSinTab1024[128], 0x1.6a09e667f3bccp-1);
    EXPECT_EQ(own_vsp_FftSinTab1024[256], 1.0);
    for (int i = 0; i <= 256; ++i)
        EXPECT_LE(testsupport::ulpError(own_vsp_FftSinTab1024[i], sinl(fftref::kTwoPi * i / 1024)),
                  1.0)
            << i;
}

// The order-11 builders write 513 values of sin(2πi/2048) and return the start plus fftA64(513 *
// 8) = 4160 bytes. Entry 256 must equal, bit for bit, the variant's own vector sine at the same
// angle, computed as 256 * (2π/2048). Each entry may be up to 2 ulp from the long-double sine.
TEST(FftSetup, ComputesLargerSineTablesWithTheVariantsOwnSine) {
    using Builder = uint8_t* (*)(int32_t, uint8_t*);
    using Sine = VspStatus (*)(const double*, double*, int32_t);
    const Builder builders[] = {pt_ownFftInitSinTab, sa_ownFftInitSinTab, sb_ownFftInitSinTab,
                                sm_ownFftInitSinTab, sc_ownFftInitSinTab, va_ownFftInitSinTab,
                                vb_ownFftInitSinTab};
    const Sine sines[] = {pt_vspSin_64f_A53, sa_vspSin_64f_A53, sb_vspSin_64f_A53,
                          sm_vspSin_64f_A53, sc_vspSin_64f_A53, va_vspSin_64f_A53,
                          vb_vspSin_64f_A53};
    for (int v = 0; v < kVspVariantCount; ++v) {
        if (!machineRunsVariant(v)) continue;
        alignas(64) static double table[1024 / 2 + 64];
        const uint8_t* end = builders[v](11, reinterpret_cast<uint8_t*>(table));
        EXPECT_EQ(end, reinterpret_cast<uint8_t*>(table) + fftA64(513 * 8));
        EXPECT_EQ(table[512], 1.0);
        double angle = 256 * (6.283185307179586 / 2048), own = 0;
        sines[v](&angle, &own, 1);
        EXPECT_EQ(table[256], own) << v;
        for (int i = 0; i <= 512; ++i)
            EXPECT_LE(testsupport::ulpError(table[i], sinl(fftref::kTwoPi * i / 2048)), 2.0)
                << v << " element " << i;
    }
}

// t holds 16684 entries preset to -1, which is enough for the full tables up to order 12 (1025
// entries) and for the block form of order 16 (64 + 257).
TEST(FftSetup, BitReversalTablesDescribeTheReversal) {
    std::vector<int32_t> t((1 << 16) / 4 + 300, -1);
    auto* at = reinterpret_cast<uint8_t*>(t.data());
    for (int32_t order = 2; order <= 12; ++order) {
        // Entries come in groups of four points, so the reversal runs over order - 2 bits. For
        // order 4, quads = 4: k = 1 pairs with 2, giving 4, 8, and k = 3 is its own reversal,
        // giving 12. The list is 4, 8, 0, 12, 0, quads + 1 entries in all. The full table at order
        // 4 is 0, 4, 2, 6, 0.
        const int64_t quads = int64_t{1} << (order - 2);
        // Swap list: pairs in increasing k, 0, singles in decreasing k, 0.
        EXPECT_EQ(pt_ownFftInitBitRevPairs(order, at), fftA64(at + 4 * (quads + 1)));
        std::vector<int64_t> expectPairs, expectSingles;
        for (int64_t k = 1; k < quads; ++k) {
            const int64_t r = reversedBits(k, order - 2);
            if (k < r) expectPairs.insert(expectPairs.end(), {4 * k, 4 * r});
            if (k == r) expectSingles.insert(expectSingles.begin(), 4 * k);
        }
        std::vector<int64_t> expect = expectPairs;
        expect.push_back(0);
        expect.insert(expect.end(), expectSingles.begin(), expectSingles.end());
        expect.push_back(0);
        EXPECT_EQ(std::vector<int64_t>(t.begin(), t.begin() + quads + 1), expect) << order;
        // Full table: 2*rev(i), then 0.
        EXPECT_EQ(sa_ownFftInitBitRevTab(order, at), fftA64(at + 4 * (quads + 1)));
        for (int64_t i = 0; i < quads; ++i)
            ASSERT_EQ(t[i], 2 * reversedBits(i, order - 2)) << order;
        EXPECT_EQ(t[quads], 0);
    }
    // Block form: 32*rev(j) per 32 x 32 block, then the swap list of order 10.
    for (int32_t order : {14, 16}) {
        // At order 16 there are 64 block entries of 32*rev6(j), then the 257-entry swap list of
        // order 10, whose quads is 256.
        const int64_t blocks = int64_t{1} << (order - 10);
        EXPECT_EQ(sa_ownFftInitBitRevBlk(order, 5, at), fftA64(at + 4 * (blocks + 257)));
        for (int64_t j = 0; j < blocks; ++j) EXPECT_EQ(t[j], 32 * reversedBits(j, order - 10));
        std::vector<int32_t> list(257 + 16);
        pt_ownFftInitBitRevPairs(10, reinterpret_cast<uint8_t*>(list.data()));
        EXPECT_TRUE(std::equal(list.begin(), list.begin() + 257, t.begin() + blocks)) << order;
    }
}

// Medium twiddles of every form against the layouts the kernels read.
TEST(FftSetup, MediumTwiddleTablesHoldTheirLayouts) {
    alignas(64) static double t[2 * 16 * 256];
    for (int32_t order : {6, 7, 8}) {
        const int64_t n = int64_t{1} << order;
        auto* out = reinterpret_cast<uint8_t*>(t);
        // The radix-4 form keeps, for i = 0..n/4, one 48-byte row holding W_n^i, W_n^2i and W_n^3i
        // as re, im pairs. Order 6 has 17 rows, 816 bytes, rounded up to 832.
        EXPECT_EQ(pt_ownFftInitTwiddles(order, own_vsp_FftSinTab1024, 10, out),
                  out + fftA64(48 * (n / 4 + 1)));
        for (int64_t i = 0; i <= n / 4; ++i)
            for (int64_t p = 1; p <= 3; ++p)
                expectTwiddle(t[6 * i + 2 * (p - 1)], t[6 * i + 2 * (p - 1) + 1], n, p * i,
                              "radix-4");
        // Stage tables run from length 16 at even orders or 32 at odd ones, up to n in steps of
        // two orders; order 8 has stages 4, 6 and 8. Each group of lanes columns stores, for p =
        // 1..3, the lanes real parts and then the lanes imaginary parts, 16n bytes in all.
        for (int lanes : {2, 4}) {
            const auto build = lanes == 2 ? sa_ownFftInitTwiddles : va_ownFftInitTwiddles;
            EXPECT_EQ(build(order, own_vsp_FftSinTab1024, 10, out), out + fftA64(16 * n));
            const double* e = t;
            for (int32_t f = order % 2 == 0 ? 4 : 5; f <= order; f += 2) {
                for (int64_t m = 0; m < (int64_t{1} << f) / 4; m += lanes) {
                    for (int64_t p = 1; p <= 3; ++p, e += 2 * lanes)
                        for (int r = 0; r < lanes; ++r)
                            expectTwiddle(e[r], e[lanes + r], int64_t{1} << f, p * (m + r),
                                          "stage");
                }
            }
            // The AVX tables keep +0.0 where a negated entry is zero.
            if (lanes == 4) {
                // t[4] is the imaginary part of W_16^0 in the first group, -sin(0), which must be
                // stored as +0.0.
                EXPECT_FALSE(std::signbit(t[4]));
            }
        }
    }
}

// Large-order records: which tables exist, where they lie, and the work size.
TEST(FftSetup, LaysOutLargeOrdersByLevel) {
    struct Case {
        int variant;
        int32_t order;
        int levels;  // merge levels; 0: segments and one merge
        int32_t work;
    };
    const Case cases[] = {
        {kVspVariantPt, 11, 0, 0},      {kVspVariantPt, 12, 1, 1024},
        {kVspVariantPt, 20, 1, 32768},  {kVspVariantPt, 21, 2, 16384},
        {kVspVariantSm, 13, 0, 0},      {kVspVariantSm, 14, 1, 32768},
        {kVspVariantSa, 14, 1, 16384},  {kVspVariantSa, 16, 1, 65536},
        {kVspVariantSb, 17, 1, 32768},  {kVspVariantSc, 17, 1, 131072},
        {kVspVariantVa, 18, 1, 262144}, {kVspVariantSa, 22, 2, 131072},
    };
    for (const Case& c : cases) {
        if (!machineRunsVariant(c.variant)) continue;
        FftRecord rec(c.variant, c.order, 1);
        ASSERT_EQ(rec.status(), vspStatusOk);
        const FftSpec_64fc* s = rec.spec();
        EXPECT_EQ(s->workBufSize, c.work) << c.variant << " order " << c.order;
        // Every large record keeps its bit-reversal table at 96, with the twiddles 64-aligned
        // after it.
        EXPECT_EQ(s->pBitRevTab, 96);
        EXPECT_EQ(s->pTwdTab % 64, 0);
        EXPECT_GT(s->pTwdTab, s->pBitRevTab);
        // Among these cases the block-merge table is present for the unsplit orders and for pt at
        // order 20.
        EXPECT_EQ(s->pTwdBlockMerge != 0, c.levels == 0 || c.order == 20);
        int32_t previous = s->pTwdTab;
        // Depth slot d is filled exactly when d < levels, and column tables exist only for pt.
        // Walking from slot 2 down, each filled slot must lie above the previous one, so slot 0
        // comes last in memory.
        for (int d = 2; d >= 0; --d) {
            EXPECT_EQ(s->pTwdDepth[d] != 0, d < c.levels) << c.variant << " order " << c.order;
            EXPECT_EQ(s->pTwdColDepth[d] != 0, d < c.levels && c.variant == kVspVariantPt);
            if (s->pTwdDepth[d] == 0) continue;
            EXPECT_GT(s->pTwdDepth[d], previous) << "levels are laid out from the deepest up";
            previous = s->pTwdDepth[d];
        }
    }
}

// One merge level of each form against the layouts the kernels read: the order-12 pt
// columns, and the single levels of sa 14 (pairs), va 18 (quads) and sm 14 (records).
TEST(FftSetup, MergeTablesHoldTheirLayouts) {
    {
        // The pt order-12 column table has 5 rows, 6 doubles apart, each starting with W_16^i. The
        // merge table runs through q in steps of 4, k = 0..15 and i = 0..3, storing
        // W_4096^((q+i)*rev4(k)). For example q = 4, k = 1, i = 0 gives rev4(1) = 8 and W_4096^32.
        FftRecord rec(kVspVariantPt, 12, 8);
        const FftSpec_64fc* s = rec.spec();
        const double* col = fftTable<double>(s, s->pTwdColDepth[0]);
        for (int64_t i = 0; i <= 4; ++i)
            expectTwiddle(col[6 * i], col[6 * i + 1], 16, i, "pt column");
        const double* m = fftTable<double>(s, s->pTwdDepth[0]);
        for (int64_t q = 0; q < 256; q += 4)
            for (int64_t k = 0; k < 16; ++k)
                for (int64_t i = 0; i < 4; ++i, m += 2)
                    expectTwiddle(m[0], m[1], 4096, (q + i) * reversedBits(k, 4), "pt merge");
    }
    struct Case {
        int variant;
        int32_t order;
        int lanes;
    };
    for (const Case c :
         {Case{kVspVariantSa, 14, 2}, Case{kVspVariantVa, 18, 4}, Case{kVspVariantSm, 14, 1}}) {
        if (!machineRunsVariant(c.variant)) continue;
        FftRecord rec(c.variant, c.order, 8);
        const FftSpec_64fc* s = rec.spec();
        // The split gives cols = 2^(order - split) columns, walked in blocks of perBlock. Each
        // block has split/2 radix-4 levels j with f = cols * 4^(j+1) and 4^j groups, so level 0
        // stores W_f^(p*q). Several lanes store all real parts before the imaginary ones; the
        // single-lane sm table stores re and im side by side.
        const FftSplit sp = fftLargeSplit(c.variant, c.order);
        const int64_t cols = int64_t{1} << (c.order - sp.split);
        const int64_t perBlock = int64_t{1} << (sp.block - sp.split);
        const double* e = fftTable<double>(s, s->pTwdDepth[0]);
        for (int64_t h = 0; h < cols; h += perBlock) {
            for (int j = 0; j < sp.split / 2; ++j) {
                const int64_t f = cols << (2 * (j + 1));
                // With more than one lane, the last level stores only p = 1 and 2 and half as many
                // groups.
                const bool last = c.lanes > 1 && j == sp.split / 2 - 1;
                const int64_t groups = (int64_t{1} << (2 * j)) / (last ? 2 : 1);
                for (int64_t g = 0; g < groups; ++g)
                    for (int64_t q = h; q < h + perBlock; q += c.lanes)
                        for (int64_t p = 1; p <= (last ? 2 : 3); ++p, e += 2 * c.lanes)
                            for (int r = 0; r < c.lanes; ++r)
                                expectTwiddle(e[c.lanes == 1 ? 0 : r],
                                              e[c.lanes == 1 ? 1 : c.lanes + r], f,
                                              p * (q + r + g * cols), "merge");
            }
        }
    }
}

}  // namespace
