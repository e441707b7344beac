/*
 * Checks the complex power spectrum vspMagSquared_64fc and the in-place scaling vspScale_64f_I
 * against plain formulas, for each variant index that forEachRunnableVariant hands to the test
 * lambdas. Inputs are seeded random vectors with special values planted by withSpecials. They are
 * copied into CanaryBuffer objects at several offsets and counts, and the results are read back
 * and compared element by element before the buffers' guards are checked. Further tests pin the
 * results for special elements and special factors, and the order of the argument checks against
 * the returned status. The last test checks which bodies the Sm and Sc slots of the two dispatch
 * tables hold.
 */
#include "primitives/power_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

constexpr double kInf = std::numeric_limits<double>::infinity();

// Every variant rounds each square to double before the sum.
double expectedPower(int, Vsp64fc x) { return x.re * x.re + x.im * x.im; }

// As with expectedPower, the variant index is unnamed, so every variant is held to the single
// rounded product that this scalar multiplication gives.
double expectedScaled(int, double x, double value) { return x * value; }

// Random elements with the special values mixed in at every 5th place.
template <typename T>
std::vector<T> withSpecials(std::vector<T> values) {
    // Treats each element as a run of doubles, so T must be made only of doubles. For complex
    // values the planted places alternate between parts: with stride 5, index 0 is element 0's re,
    // 5 is element 2's im and 10 is element 5's re.
    const std::vector<double>& s = specialDoubles();
    double* parts = reinterpret_cast<double*>(values.data());
    const size_t n = values.size() * sizeof(T) / sizeof(double);
    // k cycles through the special values, so a long vector gets each of them many times over.
    for (size_t i = 0, k = 0; i < n; i += 5, ++k) parts[i] = s[k % s.size()];
    return values;
}

TEST(MagSquared, EveryVariantFollowsItsFormulaAtEveryPlacement) {
    // Below 8 elements one by one; from 8 on blocks of 8 and then the rest.
    constexpr size_t kCounts[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 24, 100};
    // Each pair is passed as the offset of the source and destination CanaryBuffer; unequal pairs
    // such as {16, 8} and {1, 3} give the two buffers different starts.
    struct Placement {
        size_t src, dst;
    };
    constexpr Placement kPlacements[] = {{0, 0}, {16, 8}, {8, 0}, {0, 8}, {32, 16}, {1, 3}, {4, 4}};
    // 100 elements cover the largest count. Parts within ±1e3 square to at most 1e6, so only the
    // planted specials can give infinities or NaNs.
    const std::vector<Vsp64fc> src = withSpecials(testsupport::randomComplex(100, 11, -1e3, 1e3));
    forEachRunnableVariant([&](int v) {
        for (const Placement& where : kPlacements) {
            for (size_t count : kCounts) {
                CanaryBuffer in(count * sizeof(Vsp64fc), where.src);
                CanaryBuffer out(count * sizeof(double), where.dst);
                // Only the first count elements are copied, so output element i is compared
                // directly against src[i].
                storeAll(in.data(), std::vector<Vsp64fc>(src.begin(), src.begin() + count));
                ASSERT_EQ(vspMagSquared_64fc(in.as<Vsp64fc>(), out.as<double>(),
                                             static_cast<int32_t>(count)),
                          vspStatusOk);
                const auto got = loadAll<double>(out.data(), count);
                for (size_t i = 0; i < count; ++i) {
                    ASSERT_TRUE(sameValue(got[i], expectedPower(v, src[i])))
                        << variantCode(v) << " count " << count << " element " << i << " offsets "
                        << where.src << "/" << where.dst;
                }
                // The guards are checked after the results, so a write past either buffer's end
                // fails the test even when every result matched.
                EXPECT_TRUE(in.intact() && out.intact()) << variantCode(v) << " " << count;
            }
        }
    });
}

TEST(MagSquared, SpecialElements) {
    struct Case {
        Vsp64fc x;
        double power;
    };
    // {3,4} gives 9 + 16 = 25; (-0)² + (-0)² is +0; an infinite part with a NaN part gives NaN;
    // one infinite part gives +inf whatever its sign; 1e200 squared is 1e400, past the largest
    // double, so each square is already inf.
    const Case kCases[] = {
        {{3.0, 4.0}, 25.0},   {{-0.0, -0.0}, 0.0},  {{kInf, std::nan("")}, std::nan("")},
        {{-kInf, 0.0}, kInf}, {{0.0, -kInf}, kInf}, {{1e200, 1e200}, kInf},  // the squares overflow
    };
    forEachRunnableVariant([&](int v) {
        for (const Case& c : kCases) {
            // Seeded with -1, which no power can equal, so a call that writes nothing fails the
            // comparison.
            double power = -1.0;
            ASSERT_EQ(vspMagSquared_64fc(&c.x, &power, 1), vspStatusOk);
            EXPECT_TRUE(sameValue(power, c.power))
                << variantCode(v) << " " << c.x.re << "," << c.x.im;
        }
        // The NaN in re must carry its payload through the square and the sum into the output.
        const Vsp64fc withNan = {nanWithPayload(0x3F0F, false), 2.0};
        double power = 0.0;
        ASSERT_EQ(vspMagSquared_64fc(&withNan, &power, 1), vspStatusOk);
        EXPECT_TRUE(carriesPayload(power, 0x3F0F)) << variantCode(v);
    });
}

TEST(Scale, EveryVariantMultipliesEachElementOnceAtEveryPlacement) {
    // Counts around the sa block of 4 (from 5 on), the va and vb block of 16 with a head of
    // up to 3, the vb groups of 4, and the prefetch limits of sa (65536 elements in blocks)
    // and sb, sm, sc (131072).
    constexpr size_t kCounts[] = {1,  2,  3,  4,  5,  6,  8,  9,  15, 16,
                                  17, 19, 20, 31, 32, 35, 36, 51, 64, 100};
    // Each is 5 past a prefetch limit named above (65536 + 5 and 131072 + 5), so both the
    // prefetched blocks and a tail run.
    constexpr size_t kPrefetchCounts[] = {65541, 131077};
    // 1e-300 pushes products toward the bottom of the normal range. Because the data stays within
    // ±8, denorm_min turns each product into at most 8 subnormal steps or zero.
    constexpr double kValues[] = {0.37, -2.5, 1e-300, 1e300,
                                  std::numeric_limits<double>::denorm_min()};
    // One vector of 131077 values serves every count; each check scales a copy of its first count
    // values.
    const std::vector<double> data =
        withSpecials(testsupport::randomDoubles(131077, 12, -8.0, 8.0));
    // Scales in place inside a guarded buffer at the given offset, and compares each result with
    // the product computed from the untouched data.
    auto check = [&](int v, size_t offset, size_t count, double value) {
        CanaryBuffer buffer(count * sizeof(double), offset);
        storeAll(buffer.data(), std::vector<double>(data.begin(), data.begin() + count));
        ASSERT_EQ(vspScale_64f_I(value, buffer.as<double>(), static_cast<int32_t>(count)),
                  vspStatusOk);
        const auto got = loadAll<double>(buffer.data(), count);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(sameValue(got[i], expectedScaled(v, data[i], value)))
                << variantCode(v) << " value " << value << " count " << count << " offset "
                << offset << " element " << i;
        }
        EXPECT_TRUE(buffer.intact()) << variantCode(v) << " " << count << " " << offset;
    };
    forEachRunnableVariant([&](int v) {
        // Offsets 1 and 4 are not multiples of 8, unlike the other four.
        for (size_t offset : {0, 8, 16, 24, 1, 4}) {
            for (size_t count : kCounts) {
                for (double value : kValues) check(v, offset, count, value);
            }
        }
        // The two long counts run only at offsets 0 and 8 and only with factor -3.
        for (size_t offset : {0, 8}) {
            for (size_t count : kPrefetchCounts) check(v, offset, count, -3.0);
        }
    });
}

TEST(Scale, FactorsOneZeroNanAndMinusOne) {
    // kPositiveZero wants +0 bits in every element, even infinities and NaNs, so factors 0 and -0
    // must store zeros rather than multiply. kUnchanged wants identical bits, so factor 1 must
    // leave even the signalling NaN as it was.
    enum Expect { kUnchanged, kPositiveZero, kNan, kNegated };
    struct Case {
        double value;
        Expect expect;
    };
    const Case kCases[] = {
        {1.0, kUnchanged},    {0.0, kPositiveZero}, {-0.0, kPositiveZero},
        {std::nan(""), kNan}, {-1.0, kNegated},
    };
    // Zeros, infinities and NaNs (one of them signalling) among ordinary values.
    const std::vector<double> data = withSpecials(testsupport::randomDoubles(40, 13));
    forEachRunnableVariant([&](int v) {
        for (const Case& c : kCases) {
            for (size_t count : {1, 5, 16, 17, 40}) {
                SCOPED_TRACE(::testing::Message()
                             << variantCode(v) << " value " << c.value << " count " << count);
                // A plain vector without guards: this test checks values only.
                std::vector<double> x(data.begin(), data.begin() + count);
                ASSERT_EQ(vspScale_64f_I(c.value, x.data(), static_cast<int32_t>(count)),
                          vspStatusOk);
                for (size_t i = 0; i < count; ++i) {
                    const double in = data[i];
                    switch (c.expect) {
                        case kUnchanged: EXPECT_EQ(bitsOf(x[i]), bitsOf(in)); break;
                        // 0u is the bit pattern of +0, so a -0 result fails.
                        case kPositiveZero: EXPECT_EQ(bitsOf(x[i]), 0u); break;
                        case kNan: EXPECT_TRUE(std::isnan(x[i])); break;
                        case kNegated:
                            // NaN inputs are skipped. Every other element must come back with bit
                            // 63, the sign bit, flipped and all other bits kept.
                            if (!std::isnan(in)) {
                                EXPECT_EQ(bitsOf(x[i]), bitsOf(in) ^ (uint64_t{1} << 63));
                            }
                            break;
                    }
                }
            }
        }
    });
}

TEST(PowerAndScale, PointersAreCheckedBeforeTheCountAndNothingIsTouched) {
    // The scaling has only the one vector.
    struct Case {
        bool nullSource, nullDestination;
        int32_t count;
        VspStatus powerStatus, scaleStatus;
    };
    // In row 1 the power, whose pointers come first, gives NullPointer, while the scaling sees
    // only the non-null destination and reaches the count check. Rows 2 and 3 show that a null
    // destination wins over both a zero and a valid count.
    constexpr Case kCases[] = {
        {true, false, 0, vspStatusNullPointer, vspStatusBadLength},
        {false, true, 0, vspStatusNullPointer, vspStatusNullPointer},
        {false, true, 5, vspStatusNullPointer, vspStatusNullPointer},
        {false, false, 0, vspStatusBadLength, vspStatusBadLength},
        {false, false, -2, vspStatusBadLength, vspStatusBadLength},
    };
    forEachRunnableVariant([&](int v) {
        for (const Case& c : kCases) {
            const Vsp64fc src[2] = {{1, 2}, {3, 4}};
            double dst[2] = {7.0, 8.0};
            double* d = c.nullDestination ? nullptr : dst;
            EXPECT_EQ(vspMagSquared_64fc(c.nullSource ? nullptr : src, d, c.count), c.powerStatus)
                << variantCode(v);
            // Factors 1 and 0 take their shortcuts only after the checks.
            for (double value : {2.0, 1.0, 0.0}) {
                EXPECT_EQ(vspScale_64f_I(value, d, c.count), c.scaleStatus)
                    << variantCode(v) << " value " << value;
            }
            // dst still holding 7 and 8 after all calls shows that no failing call wrote to it.
            EXPECT_EQ(dst[0], 7.0);
            EXPECT_EQ(dst[1], 8.0);
        }
    });
}

TEST(PowerAndScale, SmUsesTheSbPowerSpectrumAndHasItsOwnScaling) {
    // Compares function pointers stored in the dispatch tables: the power spectrum's Sm slot holds
    // the sb body itself, while the scaling's Sm and Sc slots hold their own bodies.
    EXPECT_EQ(own_vsp_Dispatch_vspMagSquared_64fc.body[kVspVariantSm], sb_vspMagSquared_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspScale_64f_I.body[kVspVariantSm], sm_vspScale_64f_I);
    EXPECT_EQ(own_vsp_Dispatch_vspScale_64f_I.body[kVspVariantSc], sc_vspScale_64f_I);
}

}  // namespace
