/*
 * Checks the size query of the variant bodies and of the dispatch entry: the exact spec, init and
 * work byte counts for a table of hand-worked cases, that the largest accepted orders still fit in
 * int32, the order in which argument errors are reported, and that no output is written when the
 * query fails. All tests but the last call bodiesOf(variant).query directly; the last goes through
 * vspFftQuerySize_64fc once for each runnable variant.
 */
#include <gtest/gtest.h>

#include <climits>

#include "fft/fft.h"
#include "fft/tests/fft_record.h"
#include "testsupport/variants.h"

namespace {

using ffttest::bodiesOf;

// Expected byte counts for one variant and order; the same row must hold for every flag and hint
// tried below.
struct SizeCase {
    int variant;
    int32_t order;
    int32_t spec, init, work;
};

// Worked by hand from the size rules: small, medium (stored and computed sines), the
// unsplit large orders, one and two split levels, full-table and block-form bit reversal.
const SizeCase kSizes[] = {
    {kVspVariantPt, 0, 160, 0, 0},
    {kVspVariantVb, 6, 160, 0, 0},
    {kVspVariantPt, 6, 1408, 0, 0},
    {kVspVariantSm, 6, 1408, 0, 0},
    {kVspVariantSa, 6, 1408, 0, 1088},
    {kVspVariantSc, 6, 1408, 0, 1088},
    {kVspVariantSa, 13, 139584, 16512, 131136},
    {kVspVariantSa, 14, 164160, 32896, 16448},
    {kVspVariantPt, 11, 26944, 4224, 0},
    {kVspVariantPt, 12, 74368, 9408, 1088},
    {kVspVariantSm, 13, 106816, 16512, 0},
    {kVspVariantSb, 17, 1212736, 262272, 32832},
    {kVspVariantVa, 18, 2361664, 524416, 262208},
};

TEST(FftQuerySize, GivesTheSizesOfEachClass) {
    for (const SizeCase& c : kSizes) {
        // The sizes must not depend on the flag (1, 2, 4 or 8) or on the hint, a negative one
        // included.
        for (int32_t flag : {1, 2, 4, 8}) {
            for (int32_t hint : {0, 1, -7}) {
                // Starting at -1 makes an output that is left unwritten fail the check, since
                // every expected value is 0 or more.
                int32_t spec = -1, init = -1, work = -1;
                ASSERT_EQ(bodiesOf(c.variant).query(c.order, flag, hint, &spec, &init, &work),
                          vspStatusOk);
                EXPECT_EQ(spec, c.spec) << c.variant << " order " << c.order;
                EXPECT_EQ(init, c.init) << c.variant << " order " << c.order;
                EXPECT_EQ(work, c.work) << c.variant << " order " << c.order;
            }
        }
    }
}

TEST(FftQuerySize, LargestOrdersStayWithinInt32) {
    for (int v = 0; v < kVspVariantCount; ++v) {
        int32_t spec = 0, init = 0, work = 0;
        // pt and sm accept orders up to 26 and the others up to 27, which matches the BadFftOrder
        // rows for order 27 in the status test below.
        const int32_t top = (v == kVspVariantPt || v == kVspVariantSm) ? 26 : 27;
        ASSERT_EQ(bodiesOf(v).query(top, 1, 0, &spec, &init, &work), vspStatusOk);
        EXPECT_GT(spec, 1'000'000'000) << v;
        EXPECT_LT(spec, 1'200'000'000) << v;
        EXPECT_GT(init, 0) << v;
        EXPECT_GE(work, 32768 + 64) << v;
    }
}

// The cases fix the order of the checks. Order -1 or 31 gives BadFftOrder even with null outputs
// and a bad flag. Flag 3 with a null output gives NullPointer. Order 27 or 28 with a bad flag
// gives BadFftFlag even where the variant's own limit is lower. Only then does sb at 28 or pt and
// sm at 27 get BadFftOrder.
TEST(FftQuerySize, ChecksOrderThenPointersThenFlagThenVariantLimit) {
    int32_t a = 0, b = 0, c = 0;
    struct StatusCase {
        int variant;
        int32_t order, flag;
        bool nullResult;
        VspStatus expected;
    };
    const StatusCase cases[] = {
        {kVspVariantPt, -1, 1, true, vspStatusBadFftOrder},
        {kVspVariantVb, 31, 1, true, vspStatusBadFftOrder},
        {kVspVariantSa, 10, 3, true, vspStatusNullPointer},
        {kVspVariantSa, 27, 3, false, vspStatusBadFftFlag},
        {kVspVariantPt, 27, 3, false, vspStatusBadFftFlag},
        {kVspVariantSm, 28, 3, false, vspStatusBadFftFlag},
        {kVspVariantPt, 28, 0, false, vspStatusBadFftFlag},
        {kVspVariantPt, 27, 1, false, vspStatusBadFftOrder},
        {kVspVariantSm, 27, 8, false, vspStatusBadFftOrder},
        {kVspVariantSb, 28, 8, false, vspStatusBadFftOrder},
        {kVspVariantSc, 27, 4, false, vspStatusOk},
    };
    for (const StatusCase& s : cases) {
        // When nullResult is set, each of the three outputs is nulled in turn, so the case runs
        // three times; otherwise it runs once.
        for (int which = 0; which < (s.nullResult ? 3 : 1); ++which) {
            a = b = c = -5;
            int32_t* p[3] = {&a, &b, &c};
            if (s.nullResult) p[which] = nullptr;
            EXPECT_EQ(bodiesOf(s.variant).query(s.order, s.flag, 0, p[0], p[1], p[2]), s.expected)
                << s.variant << " order " << s.order << " flag " << s.flag;
            // Only failing calls are checked for untouched outputs; the sc order-27 success writes
            // them.
            if (s.expected == vspStatusOk) continue;
            for (int i = 0; i < 3; ++i) {
                if (p[i] != nullptr) {
                    EXPECT_EQ(*p[i], -5) << "written on failure";
                }
            }
        }
    }
}

// The expected 160 and 1408 match the kSizes rows for vb and for pt, sm, sa and sc at order 6; the
// test assumes va and vb are numbered at or above kVspVariantVa.
TEST(FftQuerySize, EntryAnswersForTheSelectedVariant) {
    // Order 6 is medium up to sc and small for va and vb.
    testsupport::forEachRunnableVariant([](int v) {
        int32_t spec = 0, init = 0, work = 0;
        ASSERT_EQ(vspFftQuerySize_64fc(6, 1, 0, &spec, &init, &work), vspStatusOk);
        EXPECT_EQ(spec, v >= kVspVariantVa ? 160 : 1408) << v;
    });
}

}  // namespace
