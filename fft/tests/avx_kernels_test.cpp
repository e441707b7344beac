// The va and vb kernels against the scalar model of the AVX variants' rounding (to the bit,
// which pins vb's fused multiply-adds to exactly their places), against exact values, and
// across alignments, in-place use and the quad-split layout.
#include "fft/kernels/avx/avx_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fft/small_kernels.h"
#include "fft/spec.h"
#include "fft/table_builders.h"
#include "fft/tests/avx_model.h"
#include "fft/tests/fft_record.h"
#include "testsupport/random_vectors.h"
#include "testsupport/variants.h"

namespace {

using avxmodel::Cx;
using avxmodel::Scale;
using ffttest::sameBits;

struct AvxSet {
    int variant;
    bool fused;
    Scale scale;  // how the scaled straight-line kernels apply the factor
    decltype(&va_ownFftFwdMedium) medium;
    decltype(&va_ownFftFwdSegment) segment;
    decltype(&va_ownFftFwdBlockPass) blockPass;
    decltype(&va_ownFftBitRevBlock) bitRevBlock;
    decltype(&va_ownFftInitBitRevPairs) swapList;
    decltype(&va_ownFftBitRevInPlace) bitRevInPlace;
    decltype(&va_ownFftBitRevCopy) bitRevCopy;
};
const AvxSet kSets[] = {
    {kVspVariantVa, false, Scale::kInput, va_ownFftFwdMedium, va_ownFftFwdSegment,
     va_ownFftFwdBlockPass, va_ownFftBitRevBlock, va_ownFftInitBitRevPairs, va_ownFftBitRevInPlace,
     va_ownFftBitRevCopy},
    {kVspVariantVb, true, Scale::kFusedInput, vb_ownFftFwdMedium, vb_ownFftFwdSegment,
     vb_ownFftFwdBlockPass, vb_ownFftBitRevBlock, vb_ownFftInitBitRevPairs, vb_ownFftBitRevInPlace,
     vb_ownFftBitRevCopy},
};

// The sets this machine runs; the test is skipped when there is none.
std::vector<AvxSet> runnableSets() {
    std::vector<AvxSet> sets;
    for (const AvxSet& s : kSets)
        if (testsupport::machineRunsVariant(s.variant)) sets.push_back(s);
    return sets;
}
#define FOR_EACH_AVX_SET(set)                                                          \
    if (runnableSets().empty()) GTEST_SKIP() << "this machine runs neither va nor vb"; \
    for (const AvxSet& set : runnableSets())

const FftSmallKernel& smallKernel(int variant, int32_t order, bool scaled) {
    return own_vsp_FftFwdSmallTab[kFftSmallTabBase[variant] + order + (scaled ? 7 : 0)];
}
std::vector<Cx> runSmall(int variant, int32_t order, std::vector<Cx> x, bool scaled, double f) {
    const FftSmallKernel& k = smallKernel(variant, order, scaled);
    if (scaled)
        k.scaled(x.data(), x.data(), f);
    else
        k.plain(x.data(), x.data());
    return x;
}
std::vector<Cx> modelSmall(const AvxSet& set, int32_t order, const std::vector<Cx>& x, bool scaled,
                           double f) {
    const Scale scale = scaled ? (order <= 2 ? Scale::kInput : set.scale) : Scale::kNone;
    return order == 6 ? avxmodel::order6(x.data(), set.fused, scale, f)
                      : avxmodel::small(x.data(), order, set.fused, scale, f);
}

// Every small kernel of both columns, plain and scaled (by 1/N and by a factor that is not a
// power of two), gives the model's bits.
TEST(AvxSmallKernels, MatchTheScalarModelToTheBit) {
    FOR_EACH_AVX_SET(set) {
        for (int32_t order = 0; order <= 6; ++order) {
            const std::vector<Cx> x = testsupport::randomComplex(size_t{1} << order, 40 + order);
            for (const auto& [scaled, f] : {std::pair{false, 1.0}, std::pair{true, 0.3},
                                            std::pair{true, std::ldexp(1.0, -order)}}) {
                EXPECT_TRUE(sameBits(runSmall(set.variant, order, x, scaled, f),
                                     modelSmall(set, order, x, scaled, f)))
                    << testsupport::variantCode(set.variant) << " order " << order << " factor "
                    << f;
            }
        }
    }
}

// Exact outputs: the sign convention, the stored constants, exact zeros.
TEST(AvxSmallKernels, GiveExactValues) {
    struct Case {
        int32_t order;
        int input;  // 0: impulse at 1, 1: all ones, 2: +1, -1, +1, ...
        int32_t bin;
        Cx value;
        bool othersZero;
    };
    const Case kCases[] = {
        {2, 0, 1, {0.0, -1.0}, false},
        {2, 0, 2, {-1.0, 0.0}, false},
        {2, 0, 3, {0.0, 1.0}, false},
        {5, 0, 1, {0.9807852804032304, -0.19509032201612825}, false},
        {6, 0, 16, {0.0, -1.0}, false},
        {6, 0, 32, {-1.0, 0.0}, false},
        {6, 0, 48, {0.0, 1.0}, false},
        {6, 2, 32, {64.0, 0.0}, true},
    };
    FOR_EACH_AVX_SET(set) {
        for (const Case& c : kCases) {
            std::vector<Cx> x(size_t{1} << c.order, Cx{0.0, 0.0});
            for (size_t i = 0; i < x.size(); ++i) {
                if (c.input == 0) x[i] = {i == 1 ? 1.0 : 0.0, 0.0};
                if (c.input == 2) x[i] = {i % 2 == 0 ? 1.0 : -1.0, 0.0};
            }
            const std::vector<Cx> y = runSmall(set.variant, c.order, x, false, 1.0);
            EXPECT_EQ(y[c.bin].re, c.value.re) << c.order << " bin " << c.bin;
            EXPECT_EQ(y[c.bin].im, c.value.im) << c.order << " bin " << c.bin;
            for (size_t k = 0; c.othersZero && k < y.size(); ++k) {
                if (k == size_t(c.bin)) continue;
                EXPECT_TRUE(y[k].re == 0.0 && y[k].im == 0.0) << k;
            }
        }
        // All ones: N at bin 0 and exact zeros elsewhere, on every order.
        for (int32_t order = 0; order <= 6; ++order) {
            const std::vector<Cx> y = runSmall(
                set.variant, order, std::vector<Cx>(size_t{1} << order, Cx{1.0, 1.0}), false, 1.0);
            EXPECT_EQ(y[0].re, std::ldexp(1.0, order)) << order;
            for (size_t k = 1; k < y.size(); ++k)
                EXPECT_TRUE(y[k].re == 0.0 && y[k].im == 0.0) << order << " bin " << k;
        }
    }
}

// Out of place at every alignment down to 8 bytes, in place, and for 64 points with the
// arrays overlapping by one value: the same bits. The order-0 kernel copies NaN payloads.
TEST(AvxSmallKernels, GiveTheSameBitsInPlaceAndAtAnyAlignment) {
    FOR_EACH_AVX_SET(set) {
        for (int32_t order = 0; order <= 6; ++order) {
            const size_t n = size_t{1} << order;
            const std::vector<Cx> x = testsupport::randomComplex(n, 60 + order);
            for (bool scaled : {false, true}) {
                const std::vector<Cx> expect = runSmall(set.variant, order, x, scaled, 0.3);
                const FftSmallKernel& k = smallKernel(set.variant, order, scaled);
                const auto run = [&](const Cx* s, Cx* d) {
                    scaled ? k.scaled(s, d, 0.3) : k.plain(s, d);
                };
                for (size_t srcOff : {0, 8, 16, 24}) {
                    for (size_t dstOff : {0, 8, 16}) {
                        alignas(64) uint8_t a[1024 + 64], b[1024 + 64];
                        auto* s = reinterpret_cast<Cx*>(a + srcOff);
                        auto* d = reinterpret_cast<Cx*>(b + dstOff);
                        std::memcpy(s, x.data(), 16 * n);
                        run(s, d);
                        EXPECT_TRUE(sameBits(d, expect.data(), n))
                            << order << " offsets " << srcOff << ", " << dstOff;
                    }
                }
                if (order == 6) {
                    for (int shift : {-1, 1}) {
                        std::vector<Cx> buf(n + 1);
                        Cx* s = buf.data() + (shift < 0 ? 1 : 0);
                        std::memcpy(s, x.data(), 16 * n);
                        run(s, s + shift);
                        EXPECT_TRUE(sameBits(s + shift, expect.data(), n)) << "shift " << shift;
                    }
                }
            }
        }
        const uint64_t nanBits = 0x7ff4000000000abcull;
        Cx nan;
        std::memcpy(&nan.re, &nanBits, 8);
        nan.im = -0.0;
        Cx out{};
        smallKernel(set.variant, 0, false).plain(&nan, &out);
        EXPECT_TRUE(sameBits(&out, &nan, 1));
    }
}

// The 64-point table holds +0.0 where the exact value is zero.
TEST(AvxSmallKernels, Order6TableStoresPositiveZeros) {
    const double* s1 = own_vsp_FftOrder6Tab.v + 8 * 1 + 4;
    const double* c11 = own_vsp_FftOrder6Tab.v + 8 * 11;
    for (double v : {s1[0], s1[1], c11[0], c11[1]}) {
        EXPECT_EQ(v, 0.0);
        EXPECT_FALSE(std::signbit(v));
    }
}

// The pass twiddles of a record of the variant.
struct Tables {
    ffttest::FftRecord record;
    Tables(int variant, int32_t order) : record(variant, order, 8) {}
    const double* twiddles() const {
        return fftTable<double>(record.spec(), record.spec()->pTwdTab);
    }
    const int32_t* bitRev() const {
        return fftTable<int32_t>(record.spec(), record.spec()->pBitRevTab);
    }
};

// A quad-split copy of interleaved values.
std::vector<Cx> quadSplit(const std::vector<Cx>& x) {
    std::vector<Cx> q(x.size());
    auto* d = reinterpret_cast<double*>(q.data());
    for (size_t g = 0; g < x.size(); g += 4, d += 8)
        for (size_t i = 0; i < 4; ++i) {
            d[i] = x[g + i].re;
            d[4 + i] = x[g + i].im;
        }
    return q;
}

// Aligned, 64-byte-aligned storage of n values with a 16-byte-offset view.
struct Array {
    std::vector<Cx> storage;
    explicit Array(size_t n) : storage(n + 8) {}
    Cx* at(size_t offsetBytes) {
        auto p = reinterpret_cast<uintptr_t>(storage.data());
        return reinterpret_cast<Cx*>(((p + 63) & ~uintptr_t{63}) + offsetBytes);
    }
};

// The medium-order transform (through the driver's kernel, in place) and the segment
// transform of the same points in bit-reversed order give the model's bits, interleaved or
// quad-split.
TEST(AvxTransforms, MatchTheScalarModelToTheBit) {
    FOR_EACH_AVX_SET(set) {
        for (int32_t order = 7; order <= 17; ++order) {
            const size_t n = size_t{1} << order;
            const Tables t(set.variant, order);
            const std::vector<Cx> x = testsupport::randomComplex(n, 80 + order);
            std::vector<Cx> model = avxmodel::bitReversed(x.data(), order);
            avxmodel::passes(model, set.fused, t.twiddles());
            const char* code = testsupport::variantCode(set.variant);

            std::vector<Cx> y = x, work(n);
            set.medium(y.data(), y.data(), int32_t(n), t.twiddles(), t.bitRev(),
                       reinterpret_cast<uint8_t*>(work.data()));
            EXPECT_TRUE(sameBits(y, model)) << code << " medium, order " << order;

            if (order < 8) continue;  // segments start at 256 (even) and 512 points (odd)
            for (int32_t interleave : {1, 0}) {
                Array seg(n);
                Cx* s = seg.at(0);
                const std::vector<Cx> reversed = avxmodel::bitReversed(x.data(), order);
                std::copy(reversed.begin(), reversed.end(), s);
                set.segment(s, int32_t(n), t.twiddles(), reinterpret_cast<uint8_t*>(work.data()),
                            interleave);
                EXPECT_TRUE(sameBits(s, (interleave == 1 ? model : quadSplit(model)).data(), n))
                    << code << " segment, order " << order << " interleave " << interleave;
            }
        }
    }
}

// In place, out of place into an aligned destination (work buffer untouched) and into one
// 16 bytes off; a segment off 32-byte alignment (through the buffer) and an aligned one
// (buffer untouched): the same bits.
TEST(AvxTransforms, GiveTheSameBitsWhereverTheyRun) {
    FOR_EACH_AVX_SET(set) {
        for (int32_t order : {7, 10, 11, 12, 13}) {
            const size_t n = size_t{1} << order;
            const Tables t(set.variant, order);
            const std::vector<Cx> x = testsupport::randomComplex(n, 90 + order);
            const std::vector<Cx> untouched(n, Cx{-7.0, 7.0});
            std::vector<Cx> expect = x, work = untouched;
            auto* w = reinterpret_cast<uint8_t*>(work.data());
            set.medium(expect.data(), expect.data(), int32_t(n), t.twiddles(), t.bitRev(), w);
            for (size_t off : {0, 16}) {
                Array dst(n);
                work = untouched;
                set.medium(x.data(), dst.at(off), int32_t(n), t.twiddles(), t.bitRev(), w);
                EXPECT_TRUE(sameBits(dst.at(off), expect.data(), n)) << order << " off " << off;
                EXPECT_EQ(sameBits(work, untouched), off == 0) << order << " off " << off;
            }
            if (order < 9) continue;  // segments of odd order start at 512 points
            const std::vector<Cx> reversed = avxmodel::bitReversed(x.data(), order);
            for (size_t off : {0, 16}) {
                Array seg(n);
                std::copy(reversed.begin(), reversed.end(), seg.at(off));
                work = untouched;
                set.segment(seg.at(off), int32_t(n), t.twiddles(), w, 1);
                EXPECT_TRUE(sameBits(seg.at(off), expect.data(), n)) << order << " off " << off;
                EXPECT_EQ(sameBits(work, untouched), off == 0) << order << " off " << off;
            }
        }
    }
}

// The large road of the driver: blocked bit reversal, segments scaled one by one, column
// passes with the half-length last run. At order 19 the factor 1/sqrt(N) is not a power of
// two, so the bits also tell where the scaling happens.
TEST(AvxTransforms, LargeRoadMatchesTheScalarModelToTheBit) {
    FOR_EACH_AVX_SET(set) {
        for (const auto& [order, flag] : {std::pair{18, 1}, std::pair{19, 4}}) {
            ffttest::FftRecord rec(set.variant, order, flag);
            const FftSpec_64fc* spec = rec.spec();
            const std::vector<Cx> x = testsupport::randomComplex(size_t{1} << order, order);
            std::vector<Cx> y = x;
            ASSERT_EQ(rec.forwardInPlace(y.data()), vspStatusOk);
            std::vector<Cx> model = avxmodel::bitReversed(x.data(), order);
            const FftSplit sp = fftLargeSplit(set.variant, order);
            avxmodel::largeLevel(
                model.data(), order, sp.split, sp.block, fftTable<double>(spec, spec->pTwdTab),
                fftTable<double>(spec, spec->pTwdDepth[0]), spec->normFactor, set.fused);
            EXPECT_TRUE(sameBits(y, model)) << testsupport::variantCode(set.variant) << order;
        }
    }
}

// Column blocks: a gather followed by a plain scatter moves every byte back, at any
// alignment; the interleaving scatter turns quad-split groups into complex values.
TEST(AvxColumnKernels, GatherAndScatterMoveBlocksExactly) {
    if (!testsupport::machineRunsVariant(kVspVariantVa)) GTEST_SKIP();
    constexpr int32_t kStride = 96, kRows = 16, kCols = 24;
    for (size_t off : {0, 8, 16}) {
        std::vector<uint8_t> bytes(16 * kStride * kRows + 64);
        auto* data = reinterpret_cast<Cx*>(bytes.data() + off);
        const std::vector<Cx> x = testsupport::randomComplex(kStride * kRows, 3);
        std::copy(x.begin(), x.end(), data);
        std::vector<Cx> block(kRows * kCols);
        va_ownFftGatherBlock(data + 8, block.data(), kStride, kRows, kCols);
        for (int32_t r = 0; r < kRows; ++r)
            EXPECT_TRUE(sameBits(&block[r * kCols], &x[r * kStride + 8], kCols)) << r;
        std::fill(data, data + kStride * kRows, Cx{0.0, 0.0});
        va_ownFftScatterBlock(data + 8, block.data(), kStride, kRows, kCols, 0);
        for (int32_t r = 0; r < kRows; ++r)
            EXPECT_TRUE(sameBits(data + r * kStride + 8, &x[r * kStride + 8], kCols)) << r;
        const std::vector<Cx> quads = quadSplit(block);
        va_ownFftScatterBlock(data + 8, quads.data(), kStride, kRows, kCols, 1);
        for (int32_t r = 0; r < kRows; ++r)
            EXPECT_TRUE(sameBits(data + r * kStride + 8, &x[r * kStride + 8], kCols)) << r;
    }
}

// The half-table pass (the last pass of a level) agrees with a general pass over the same
// points given the full table of W^k, W^2k, W^3k; the general pass gives the model's bits.
TEST(AvxColumnKernels, HalfTablePassEqualsTheFullTablePass) {
    FOR_EACH_AVX_SET(set) {
        for (int32_t u : {16, 64, 256}) {
            const int32_t n = 4 * u;
            // W = exp(-2 pi i/(4u)): butterfly p serves k = p in a level of length 4u with
            // one column per block, so butterfly p + u/2 serves k + 4u/8.
            const auto w = [&](int64_t k) {
                const long double a = -2 * 3.14159265358979323846264338327950288L * k / (4 * u);
                return Cx{double(cosl(a)), double(sinl(a))};
            };
            std::vector<double> full(6 * u), half(2 * u);
            for (int32_t p = 0; p < u; ++p) {
                for (int32_t m = 1; m <= 3; ++m) {
                    full[24 * (p / 4) + 8 * (m - 1) + p % 4] = w(m * p).re;
                    full[24 * (p / 4) + 8 * (m - 1) + 4 + p % 4] = w(m * p).im;
                    if (m < 3 && p < u / 2) {
                        half[16 * (p / 4) + 8 * (m - 1) + p % 4] = w(m * p).re;
                        half[16 * (p / 4) + 8 * (m - 1) + 4 + p % 4] = w(m * p).im;
                    }
                }
            }
            const std::vector<Cx> x = quadSplit(testsupport::randomComplex(n, u));
            std::vector<Cx> general = x, halved = x;
            general.insert(general.end(), x.begin(), x.end());
            set.blockPass(general.data(), u, 2, full.data());  // t > 1: the full run per group
            set.blockPass(halved.data(), u, 1, half.data());
            EXPECT_TRUE(sameBits(&general[0], &general[n], n));
            double worst = 0;
            for (int32_t i = 0; i < n; ++i)
                worst = std::max({worst, std::abs(general[i].re - halved[i].re),
                                  std::abs(general[i].im - halved[i].im)});
            EXPECT_LT(worst, 1e-14) << u;
        }
    }
}

// Swap lists as the set-up stores them, and the block permutation they drive.
TEST(AvxBitReversal, BuildsSwapListsAndPermutesBlocks) {
    struct Case {
        int32_t order;
        std::vector<int32_t> list;
    };
    const Case kCases[] = {
        {2, {0, 0}}, {3, {0, 4, 0}}, {4, {4, 8, 0, 12, 0}}, {5, {4, 16, 12, 24, 0, 28, 20, 8, 0}}};
    FOR_EACH_AVX_SET(set) {
        alignas(64) int32_t table[272];
        auto* at = reinterpret_cast<uint8_t*>(table);
        EXPECT_EQ(set.swapList(1, at), at);
        for (const Case& c : kCases) {
            uint8_t* end = set.swapList(c.order, at);
            EXPECT_EQ(std::vector<int32_t>(table, table + c.list.size()), c.list) << c.order;
            EXPECT_EQ(end, at + 64);
        }
        EXPECT_EQ(set.swapList(10, at), at + 1088);  // 257 entries, rounded up
        EXPECT_EQ(std::find(table, table + 257, 0) - table, 240);

        const std::vector<Cx> x = testsupport::randomComplex(1024, 5);
        std::vector<Cx> y = x;
        set.bitRevBlock(y.data(), 1024, table);
        EXPECT_TRUE(sameBits(y, avxmodel::bitReversed(x.data(), 10)));
        set.bitRevBlock(y.data(), 1024, table);
        EXPECT_TRUE(sameBits(y, x));

        // The whole-array kernels with the full table, on both sides of the copy's switch
        // from scattered writes to scattered reads.
        for (int32_t order : {3, 4, 12, 16}) {
            const size_t n = size_t{1} << order;
            std::vector<int32_t> full(n / 4 + 32);
            va_ownFftInitBitRevTab(order, reinterpret_cast<uint8_t*>(full.data()));
            const std::vector<Cx> v = testsupport::randomComplex(n, order);
            const std::vector<Cx> expect = avxmodel::bitReversed(v.data(), order);
            std::vector<Cx> inPlace = v, copied(n);
            set.bitRevInPlace(inPlace.data(), int32_t(n), full.data());
            set.bitRevCopy(v.data(), copied.data(), int32_t(n), full.data());
            EXPECT_TRUE(sameBits(inPlace, expect)) << order;
            EXPECT_TRUE(sameBits(copied, expect)) << order;
        }
    }
}

}  // namespace
