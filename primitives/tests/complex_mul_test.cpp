/*
 * Checks the complex-double multiply, multiply-accumulate and in-place conjugate entries, as each
 * variant this machine runs, against scalar versions of the formula each variant group uses, so
 * results must match exactly rather than within a tolerance. checkBoth is the shared path: it
 * places both sources and the destination in canary-fenced buffers at chosen offsets past a
 * 64-byte boundary, runs the multiply, then refills the destination with the accumulator and runs
 * the multiply-accumulate. After each call it compares every element, and after both it checks the
 * canaries. The other tests cover special values, NaN payloads, fused rounding, a destination that
 * aliases a source, argument checks, and which dispatch bodies the sm and sc columns share.
 */
#include "primitives/complex_mul.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "primitives/tests/element_check.h"
#include "testsupport/guarded_buffer.h"
#include "testsupport/random_vectors.h"
#include "testsupport/variants.h"

namespace {

using elementcheck::bitsOf;
using elementcheck::carriesPayload;
using elementcheck::loadAll;
using elementcheck::nanWithPayload;
using elementcheck::sameValue;
using elementcheck::specialDoubles;
using elementcheck::storeAll;
using testsupport::CanaryBuffer;
using testsupport::forEachRunnableVariant;
using testsupport::variantCode;

using Vec = std::vector<Vsp64fc>;

// The formulas of the variant groups, written out in scalar code.
Vsp64fc expectedProduct(int variant, Vsp64fc a, Vsp64fc b) {
    // vb fuses a.re*b.re into the real part and a.im*b.re into the imaginary part, so only the
    // other product is rounded on its own; swapping the operands would change which product keeps
    // its full precision.
    if (variant == kVspVariantVb) {
        return {std::fma(a.re, b.re, -(a.im * b.im)), std::fma(a.im, b.re, a.re * b.im)};
    }
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// The groups differ only in where d is added and which product comes first; floating-point
// addition is not associative, so each order rounds differently and the cases cannot be merged.
// The default case covers va and vb, which add d only after the whole product.
Vsp64fc expectedAccumulation(int variant, Vsp64fc a, Vsp64fc b, Vsp64fc d) {
    switch (variant) {
        case kVspVariantPt:
        case kVspVariantSa:
            return {(a.re * b.re + d.re) - a.im * b.im, (a.re * b.im + d.im) + a.im * b.re};
        case kVspVariantSb:
        case kVspVariantSm:
        case kVspVariantSc:
            return {(a.re * b.re + d.re) - a.im * b.im, (a.im * b.re + d.im) + a.re * b.im};
        default: return {(a.re * b.re - a.im * b.im) + d.re, (a.im * b.re + a.re * b.im) + d.im};
    }
}

// A pair matches only if both parts pass sameValue.
bool sameElement(Vsp64fc got, Vsp64fc want) {
    return sameValue(got.re, want.re) && sameValue(got.im, want.im);
}

// Byte offsets past a 64-byte boundary of source 1, source 2 and the destination: every
// combination of 16-byte-aligned and not that a kernel branches on, 32- and 64-byte
// heads, and vectors that are not even 8-byte aligned.
struct Placement {
    // Each field is an offset in bytes, not in elements.
    size_t src1, src2, dst;
};
// Entries 0, 5 and 7 are reused for the streaming counts.
constexpr Placement kPlacements[] = {
    {0, 0, 0}, {0, 0, 8},    {8, 8, 8},  {16, 16, 16}, {32, 0, 16}, {0, 8, 0},  {8, 0, 0},
    {8, 8, 0}, {48, 48, 48}, {0, 0, 24}, {16, 48, 32}, {1, 1, 1},   {4, 12, 4}, {0, 0, 1},
};

// Multiplies and multiply-accumulates `count` elements of the given data at `where` with the
// variant in force, and checks every element against the variant's formula and that
// nothing outside the destination changed.
void checkBoth(int v, const Placement& where, const Vec& a, const Vec& b, const Vec& d,
               size_t count) {
    const size_t bytes = count * sizeof(Vsp64fc);
    CanaryBuffer in1(bytes, where.src1), in2(bytes, where.src2), out(bytes, where.dst);
    // Only the first count elements are stored, so a, b and d must hold at least count elements
    // each.
    storeAll(in1.data(), Vec(a.begin(), a.begin() + count));
    storeAll(in2.data(), Vec(b.begin(), b.begin() + count));
    const auto len = static_cast<int32_t>(count);

    // An ASSERT failure here returns from checkBoth only, so the caller goes on to the next count
    // and placement.
    ASSERT_EQ(vspMul_64fc(in1.as<Vsp64fc>(), in2.as<Vsp64fc>(), out.as<Vsp64fc>(), len),
              vspStatusOk);
    Vec got = loadAll<Vsp64fc>(out.data(), count);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(sameElement(got[i], expectedProduct(v, a[i], b[i])))
            << variantCode(v) << " multiply, count " << count << " element " << i << " offsets "
            << where.src1 << "/" << where.src2 << "/" << where.dst;
    }

    // The destination is refilled with d so that the accumulation starts from known values, not
    // from the product just written.
    storeAll(out.data(), Vec(d.begin(), d.begin() + count));
    ASSERT_EQ(vspMulAccumulate_64fc(in1.as<Vsp64fc>(), in2.as<Vsp64fc>(), out.as<Vsp64fc>(), len),
              vspStatusOk);
    got = loadAll<Vsp64fc>(out.data(), count);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(sameElement(got[i], expectedAccumulation(v, a[i], b[i], d[i])))
            << variantCode(v) << " multiply-accumulate, count " << count << " element " << i
            << " offsets " << where.src1 << "/" << where.src2 << "/" << where.dst;
    }
    // The canaries are checked once, after both calls, so a stray write is caught but not
    // attributed to either call.
    EXPECT_TRUE(in1.intact() && in2.intact() && out.intact()) << variantCode(v) << " " << count;
}

TEST(ComplexMul, EveryVariantFollowsItsGroupFormulaAtEveryPlacement) {
    // Counts around every step of the kernels: pairs, blocks of 4 and 8, the vb block limits
    // 8 and 15, the sa packed limit 256, the va and vb prefetch limit 683, and the streaming
    // limits 10922 (sa) and 21845 (sb, sm, sc).
    constexpr size_t kCounts[] = {1,  2,  3,  4,  5,  7,   8,   9,   14,  15,
                                  16, 17, 29, 33, 64, 255, 256, 257, 682, 683};
    // The largest streaming count, 21846, sets the length of the random vectors below.
    constexpr size_t kStreamingCounts[] = {10922, 10923, 21845, 21846};
    const Vec a = testsupport::randomComplex(21846, 1, -4.0, 4.0);
    const Vec b = testsupport::randomComplex(21846, 2, -4.0, 4.0);
    // The accumulator gets a wider range than the sources, with its own seed.
    const Vec d = testsupport::randomComplex(21846, 3, -16.0, 16.0);
    forEachRunnableVariant([&](int v) {
        for (const Placement& where : kPlacements) {
            for (size_t count : kCounts) checkBoth(v, where, a, b, d, count);
        }
        // The streaming counts run at three placements only: all aligned, source 2 at 8 bytes, and
        // both sources at 8 bytes.
        for (const Placement& where : {kPlacements[0], kPlacements[5], kPlacements[7]}) {
            for (size_t count : kStreamingCounts) checkBoth(v, where, a, b, d, count);
        }
    });
}

TEST(ComplexMul, SpecialValuesFollowTheFormulaInEveryCombination) {
    // Every combination of special real and imaginary parts in both sources; the
    // destination's parts cycle through the specials too.
    const std::vector<double>& s = specialDoubles();
    const size_t k = s.size();
    Vec a, b, d;
    // i enumerates the k^4 combinations as four base-k digits: with k = 4, i = 27 = 3 + 2*4 + 1*16
    // gives a = {s[3], s[2]} and b = {s[1], s[0]}.
    for (size_t i = 0; i < k * k * k * k; ++i) {
        a.push_back({s[i % k], s[i / k % k]});
        // The last index needs no % k because i stays below k^4.
        b.push_back({s[i / (k * k) % k], s[i / (k * k * k)]});
        // The destination's indices advance at other rates, so its specials are not locked to
        // those of the sources.
        d.push_back({s[(i + 3) % k], s[(i / 7 + 5) % k]});
    }
    // All k^4 elements are checked in one call at the fully aligned placement.
    forEachRunnableVariant([&](int v) { checkBoth(v, kPlacements[0], a, b, d, a.size()); });
}

TEST(ComplexMul, ANaNOperandCarriesItsPayloadIntoTheParts) {
    constexpr uint64_t kPayload = 0x2BCDE;
    const Vsp64fc a = {1.5, -2.25}, b = {0.75, 3.0}, d = {-1.0, 0.5};
    forEachRunnableVariant([&](int v) {
        // Both a quiet and a signalling NaN carry the same payload.
        for (bool quiet : {true, false}) {
            const double nan = nanWithPayload(kPayload, quiet);
            // Source parts feed both result parts; an accumulated part only its own.
            for (int part = 0; part < 6; ++part) {
                Vsp64fc x = a, y = b, z = d;
                double* slot[6] = {&x.re, &x.im, &y.re, &y.im, &z.re, &z.im};
                *slot[part] = nan;
                // sum starts as z, so a NaN placed in z reaches the accumulation.
                Vsp64fc product{}, sum = z;
                ASSERT_EQ(vspMul_64fc(&x, &y, &product, 1), vspStatusOk);
                ASSERT_EQ(vspMulAccumulate_64fc(&x, &y, &sum, 1), vspStatusOk);
                // The product does not read z, so it is checked only when the NaN sits in a
                // source.
                if (part < 4) {
                    EXPECT_TRUE(carriesPayload(product.re, kPayload) &&
                                carriesPayload(product.im, kPayload))
                        << variantCode(v) << " part " << part << " quiet " << quiet;
                }
                // With finite a, b and d, the part that the NaN does not feed must come out not
                // NaN.
                const bool reFed = part != 5, imFed = part != 4;
                EXPECT_TRUE(reFed ? carriesPayload(sum.re, kPayload) : !std::isnan(sum.re))
                    << variantCode(v) << " part " << part << " quiet " << quiet;
                EXPECT_TRUE(imFed ? carriesPayload(sum.im, kPayload) : !std::isnan(sum.im))
                    << variantCode(v) << " part " << part << " quiet " << quiet;
            }
        }
    });
}

// The real part is a.re^2 - 1 = 2^-29 + 2^-60 exactly; rounding the square to double drops 2^-60,
// which lies below its ulp of 2^-52. The imaginary part, 2 * (1 + 2^-30) = 2 + 2^-29, is exact for
// every variant.
TEST(ComplexMul, OnlyTheFusedMultiplyKeepsTheLowBitsOfASquare) {
    // (1 + 2^-30)^2 - 1 needs 61 significant bits before the subtraction: the fused vb
    // multiply keeps them, every product rounded to double loses them.
    const Vsp64fc a = {1.0 + std::ldexp(1.0, -30), 1.0};
    const double kept = std::ldexp(1.0, -29) + std::ldexp(1.0, -60);
    const double rounded = std::ldexp(1.0, -29);
    forEachRunnableVariant([&](int v) {
        Vsp64fc square{};
        ASSERT_EQ(vspMul_64fc(&a, &a, &square, 1), vspStatusOk);
        const bool keeps = v == kVspVariantVb;
        EXPECT_EQ(square.re, keeps ? kept : rounded) << variantCode(v);
        EXPECT_EQ(square.im, 2.0 + std::ldexp(1.0, -29)) << variantCode(v);
    });
}

TEST(ComplexMul, DestinationMayBeEitherSource) {
    constexpr size_t kCounts[] = {1, 2, 7, 8, 14, 15, 16, 33, 100};
    const Vec a = testsupport::randomComplex(100, 4, -4.0, 4.0);
    const Vec b = testsupport::randomComplex(100, 5, -4.0, 4.0);
    forEachRunnableVariant([&](int v) {
        // Both buffers use the same offset.
        for (size_t offset : {0, 8, 16}) {
            for (size_t count : kCounts) {
                const auto len = static_cast<int32_t>(count);
                CanaryBuffer x(count * sizeof(Vsp64fc), offset), y(count * sizeof(Vsp64fc), offset);
                auto* px = x.as<Vsp64fc>();
                auto* py = y.as<Vsp64fc>();
                // Each aliased call overwrites one source, so both are restored before the next
                // call.
                auto reset = [&] {
                    storeAll(px, Vec(a.begin(), a.begin() + count));
                    storeAll(py, Vec(b.begin(), b.begin() + count));
                };
                reset();
                ASSERT_EQ(vspMul_64fc(px, py, px, len), vspStatusOk);
                const Vec intoFirst = loadAll<Vsp64fc>(px, count);
                reset();
                ASSERT_EQ(vspMul_64fc(px, py, py, len), vspStatusOk);
                const Vec intoSecond = loadAll<Vsp64fc>(py, count);
                reset();
                // With the destination aliasing source 1, the accumulator is a itself, hence a[i]
                // as d below.
                ASSERT_EQ(vspMulAccumulate_64fc(px, py, px, len), vspStatusOk);
                const Vec accumulated = loadAll<Vsp64fc>(px, count);
                for (size_t i = 0; i < count; ++i) {
                    const Vsp64fc p = expectedProduct(v, a[i], b[i]);
                    // Both aliasings must give the ordinary product, so each element must be read
                    // fully before its result is stored over it.
                    EXPECT_TRUE(sameElement(intoFirst[i], p) && sameElement(intoSecond[i], p))
                        << variantCode(v) << " count " << count << " element " << i;
                    EXPECT_TRUE(
                        sameElement(accumulated[i], expectedAccumulation(v, a[i], b[i], a[i])))
                        << variantCode(v) << " count " << count << " element " << i;
                }
                EXPECT_TRUE(x.intact() && y.intact());
            }
        }
    });
}

TEST(ComplexConj, FlipsOnlyTheImaginarySignBitsAndUndoesItself) {
    constexpr size_t kCounts[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 100};
    // Arbitrary bit patterns, with signalling NaNs, zeros and infinities among them.
    std::vector<double> parts = testsupport::randomBitPatterns(200, 6);
    // The payloads are set with quiet false, so these are signalling NaNs.
    parts[0] = nanWithPayload(0x777, false);
    parts[1] = nanWithPayload(0x123, false);
    parts[2] = 0.0;
    parts[5] = -INFINITY;
    forEachRunnableVariant([&](int v) {
        for (size_t offset : {0, 8, 16, 24, 1, 4, 12}) {
            for (size_t count : kCounts) {
                CanaryBuffer buffer(count * sizeof(Vsp64fc), offset);
                storeAll(buffer.data(),
                         std::vector<double>(parts.begin(), parts.begin() + 2 * count));
                auto* vec = buffer.as<Vsp64fc>();
                ASSERT_EQ(vspConj_64fc_I(vec, static_cast<int32_t>(count)), vspStatusOk);
                // Parts are read back as raw bits, because NaNs never compare equal as doubles.
                const auto once = loadAll<uint64_t>(buffer.data(), 2 * count);
                for (size_t i = 0; i < 2 * count; ++i) {
                    // Odd indices are imaginary parts; XOR with bit 63 flips only their sign. For
                    // example, part 1 keeps its payload and changes only its sign.
                    const uint64_t flip = i % 2 == 1 ? uint64_t{1} << 63 : 0;
                    ASSERT_EQ(once[i], bitsOf(parts[i]) ^ flip)
                        << variantCode(v) << " offset " << offset << " count " << count << " part "
                        << i;
                }
                // A second conjugation must restore every original bit.
                ASSERT_EQ(vspConj_64fc_I(vec, static_cast<int32_t>(count)), vspStatusOk);
                const auto twice = loadAll<uint64_t>(buffer.data(), 2 * count);
                for (size_t i = 0; i < 2 * count; ++i) ASSERT_EQ(twice[i], bitsOf(parts[i]));
                EXPECT_TRUE(buffer.intact()) << variantCode(v) << " offset " << offset;
            }
        }
    });
}

TEST(ComplexMul, PointersAreCheckedBeforeTheCountAndNothingIsTouched) {
    struct Case {
        int nullArgument;  // 0 none, 1 source 1, 2 source 2, 3 destination
        int32_t count;
        VspStatus status;
    };
    // Cases such as a null source 2 with count 0 expect the null-pointer status, so pointers are
    // checked before the length.
    constexpr Case kCases[] = {
        {2, 0, vspStatusNullPointer}, {1, 3, vspStatusNullPointer}, {3, -1, vspStatusNullPointer},
        {0, 0, vspStatusBadLength},   {0, -7, vspStatusBadLength},
    };
    forEachRunnableVariant([&](int v) {
        for (const Case& c : kCases) {
            Vsp64fc x[3] = {{1, 2}, {3, 4}, {5, 6}}, y[3] = {{7, 8}, {9, 1}, {2, 3}};
            Vsp64fc z[3] = {{-1, -2}, {-3, -4}, {-5, -6}};
            const Vsp64fc* s1 = c.nullArgument == 1 ? nullptr : x;
            const Vsp64fc* s2 = c.nullArgument == 2 ? nullptr : y;
            Vsp64fc* dst = c.nullArgument == 3 ? nullptr : z;
            EXPECT_EQ(vspMul_64fc(s1, s2, dst, c.count), c.status) << variantCode(v);
            EXPECT_EQ(vspMulAccumulate_64fc(s1, s2, dst, c.count), c.status) << variantCode(v);
            // The conjugate takes only the destination, so the cases with a null source do not
            // apply to it.
            if (c.nullArgument == 0 || c.nullArgument == 3) {
                EXPECT_EQ(vspConj_64fc_I(dst, c.count), c.status) << variantCode(v);
            }
            // Sample elements of z show that no rejected call wrote to the destination.
            EXPECT_EQ(z[0].re, -1.0);
            EXPECT_EQ(z[2].im, -6.0);
        }
    });
}

// Compares the function pointers stored in the dispatch rows for the sm and sc columns.
TEST(ComplexMul, RowsShareBodiesAcrossColumns) {
    // sm has its own multiply and the sb multiply-accumulate and conjugate; sc multiplies
    // with the sb body.
    EXPECT_EQ(own_vsp_Dispatch_vspMul_64fc.body[kVspVariantSm], sm_vspMul_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspMul_64fc.body[kVspVariantSc], sb_vspMul_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspMulAccumulate_64fc.body[kVspVariantSm], sb_vspMulAccumulate_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspMulAccumulate_64fc.body[kVspVariantSc], sc_vspMulAccumulate_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspConj_64fc_I.body[kVspVariantSm], sb_vspConj_64fc_I);
}

}  // namespace
