// What the sine and cosine kernels of the different variants share: kernels that compute the
// same results bit for bit, the exact path that the polynomial kernels borrow from the
// 53-bit kernels, the block a large lane drags along, and the special-value routines.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/vm_kernels.h"
#include "testsupport/random_vectors.h"
#include "testsupport/variants.h"

namespace {

using vmtest::bitsOf;

// Arguments of every kind in random order: arbitrary bit patterns (infinities, NaNs and
// subnormals among them) and uniform arguments within each path's range and around its
// limits.
const std::vector<double>& mixedCorpus() {
    static const std::vector<double> x = [] {
        std::vector<double> v = testsupport::randomBitPatterns(1 << 16, 31);
        std::mt19937_64 gen(32);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        const double scales[] = {8.0, 65536.0, 70000.0, 0x1p23 + 4.0, 0x1p24 * 1.01, 1e10};
        for (int i = 0; i < 3 << 16; ++i) v.push_back(unit(gen) * scales[i % 6]);
        std::shuffle(v.begin(), v.end(), gen);
        return v;
    }();
    return x;
}

struct Outcome {
    std::vector<double> y;
    VspStatus status;
};

Outcome run(VspVmKernel kernel, const std::vector<double>& x) {
    Outcome r{std::vector<double>(x.size()), vspStatusOk};
    r.status = kernel(x.data(), r.y.data(), static_cast<int32_t>(x.size()));
    return r;
}

// The index of the first element whose bits differ, or -1.
long firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (bitsOf(a[i]) != bitsOf(b[i])) return static_cast<long>(i);
    }
    return -1;
}

struct SamePair {
    const char* name;
    VspVmKernel kernel;
    VspVmKernel reference;
    int variant;
};

// Same algorithm, same arithmetic, blocks whose size does not change any lane's result; in
// every rounding mode a caller may have set, since each operation rounds the same way.
TEST(VmSinCosVariants, KernelsOfOneAlgorithmGiveTheSameBitsForEveryArgument) {
    const SamePair pairs[] = {
        {"sb_ownVmSin_A53", sb_ownVmSin_A53, sa_ownVmSin_A53, kVspVariantSb},
        {"sb_ownVmCos_A53", sb_ownVmCos_A53, sa_ownVmCos_A53, kVspVariantSb},
        {"sb_ownVmSin_A26", sb_ownVmSin_A26, sa_ownVmSin_A26, kVspVariantSb},
        {"sb_ownVmCos_A26", sb_ownVmCos_A26, sa_ownVmCos_A26, kVspVariantSb},
        {"sc_ownVmCos_A26", sc_ownVmCos_A26, sa_ownVmCos_A26, kVspVariantSc},
        {"va_ownVmSin_A26", va_ownVmSin_A26, sa_ownVmSin_A26, kVspVariantVa},
        {"va_ownVmCos_A26", va_ownVmCos_A26, sa_ownVmCos_A26, kVspVariantVa},
        {"va_ownVmSin_Slot0", va_ownVmSin_Slot0, sb_ownVmSin_Slot0, kVspVariantVa},
        {"va_ownVmCos_Slot0", va_ownVmCos_Slot0, sb_ownVmCos_Slot0, kVspVariantVa},
    };
    const std::vector<double>& x = mixedCorpus();
    const uint32_t outer = _mm_getcsr();
    for (uint32_t rounding : {0x0000u, 0x2000u, 0x4000u, 0x6000u}) {
        _mm_setcsr((outer & ~0x6000u) | rounding);
        for (const SamePair& p : pairs) {
            if (!testsupport::machineRunsVariant(p.variant)) continue;
            const Outcome got = run(p.kernel, x), want = run(p.reference, x);
            EXPECT_EQ(got.status, want.status) << p.name;
            const long i = firstDifference(got.y, want.y);
            EXPECT_EQ(i, -1) << p.name << " rounding " << std::hex << rounding << std::dec << " at "
                             << (i < 0 ? 0.0 : x[i]);
        }
    }
    _mm_setcsr(outer);
}

// The AVX 53-bit kernels take blocks of eight where the SSE2 ones take four: an element's
// result is the same whenever its two blocks take the same path.
TEST(VmSinCosVariants, AvxTableKernelsMatchSse2WhereTheirBlocksTakeTheSamePath) {
    if (!testsupport::machineRunsVariant(kVspVariantVa)) GTEST_SKIP();
    std::vector<double> inRange = testsupport::randomDoubles(1 << 16, 33, -65536.0, 65536.0);
    inRange.push_back(65536.0);
    inRange.push_back(-65536.0);
    std::vector<double> everyBlockLarge = mixedCorpus();
    for (size_t i = 0; i < everyBlockLarge.size(); i += 4) everyBlockLarge[i] = 1e10 + i;
    const SamePair pairs[] = {
        {"va_ownVmSin_A53", va_ownVmSin_A53, sa_ownVmSin_A53, kVspVariantVa},
        {"va_ownVmCos_A53", va_ownVmCos_A53, sa_ownVmCos_A53, kVspVariantVa},
    };
    for (const SamePair& p : pairs) {
        for (const std::vector<double>* x : {&inRange, &everyBlockLarge}) {
            const Outcome got = run(p.kernel, *x), want = run(p.reference, *x);
            EXPECT_EQ(got.status, want.status) << p.name;
            const long i = firstDifference(got.y, want.y);
            EXPECT_EQ(i, -1) << p.name << " at " << (i < 0 ? 0.0 : (*x)[i]);
        }
    }
}

// A polynomial kernel's lane beyond its range gets exactly the 53-bit kernel's result of
// its variant (sb, sm, sc and va: the SSE2 kernel's), which for such arguments always comes
// from the exact reduction.
TEST(VmSinCosVariants, PolynomialKernelsLanesOutOfRangeTakeTheTableKernelsResult) {
    struct Case {
        const char* name;
        VspVmKernel slot0;
        VspVmKernel a53;
        bool cosine;
        int variant;
    };
    const Case cases[] = {
        {"sb_ownVmSin_Slot0", sb_ownVmSin_Slot0, sa_ownVmSin_A53, false, kVspVariantSb},
        {"sb_ownVmCos_Slot0", sb_ownVmCos_Slot0, sa_ownVmCos_A53, true, kVspVariantSb},
        {"va_ownVmSin_Slot0", va_ownVmSin_Slot0, va_ownVmSin_A53, false, kVspVariantVa},
        {"va_ownVmCos_Slot0", va_ownVmCos_Slot0, va_ownVmCos_A53, true, kVspVariantVa},
        {"vb_ownVmSin_Slot0", vb_ownVmSin_Slot0, vb_ownVmSin_A53, false, kVspVariantVb},
        {"vb_ownVmCos_Slot0", vb_ownVmCos_Slot0, vb_ownVmCos_A53, true, kVspVariantVb},
    };
    const std::vector<double>& x = mixedCorpus();
    for (const Case& c : cases) {
        if (!testsupport::machineRunsVariant(c.variant)) continue;
        const Outcome got = run(c.slot0, x), want = run(c.a53, x);
        EXPECT_EQ(got.status, want.status) << c.name;
        int outOfRange = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const double tested =
                c.cosine ? std::fabs(x[i] + std::numbers::pi / 2) : std::fabs(x[i]);
            if (tested <= (c.cosine ? 0x1p23 : 0x1p24)) continue;
            ++outOfRange;
            ASSERT_EQ(bitsOf(got.y[i]), bitsOf(want.y[i])) << c.name << " " << x[i];
        }
        EXPECT_GT(outOfRange, 10000) << c.name;
    }
}

// Arguments in the table range whose result through the table reduction differs in its last
// bit from the one through the exact reduction, found with the kernel itself. Both paths are
// accurate, so such arguments are rare (a few in 10^5 for the SSE2 arithmetic, fewer with
// fused multiply-add); it returns at least one if the kernel has any among 2^18 candidates.
std::vector<double> pathRevealing(VspVmKernel kernel) {
    constexpr int kCount = 1 << 18;
    std::vector<double> x(kCount), viaTable(kCount), mixed(2 * kCount), viaExact(2 * kCount);
    for (int i = 0; i < kCount; ++i) {
        x[i] = 1.0 + 0.2490234375 * i + 1e-9 * i;  // up to about 65280
        mixed[2 * i] = x[i];
        mixed[2 * i + 1] = 1e300;  // every block holds a large lane
    }
    kernel(x.data(), viaTable.data(), kCount);
    kernel(mixed.data(), viaExact.data(), 2 * kCount);
    std::vector<double> found;
    for (int i = 0; i < kCount; ++i) {
        if (bitsOf(viaTable[i]) != bitsOf(viaExact[2 * i])) found.push_back(x[i]);
    }
    return found;
}

// One lane beyond 65536 in the middle block: the table kernels reduce every lane of that
// block exactly and the blocks around it by the table; the polynomial kernels change only
// the lane itself.
TEST(VmSinCosVariants, OneLargeLaneDragsExactlyItsOwnBlock) {
    struct Case {
        const char* name;
        VspVmKernel kernel;
        bool cosine;
        int block;
        bool drags;
        int variant;
    };
    const Case cases[] = {
        {"sa_ownVmSin_A53", sa_ownVmSin_A53, false, 4, true, kVspVariantSa},
        {"sa_ownVmCos_A53", sa_ownVmCos_A53, true, 4, true, kVspVariantSa},
        {"sb_ownVmSin_A53", sb_ownVmSin_A53, false, 4, true, kVspVariantSb},
        {"sb_ownVmCos_A53", sb_ownVmCos_A53, true, 4, true, kVspVariantSb},
        {"va_ownVmSin_A53", va_ownVmSin_A53, false, 8, true, kVspVariantVa},
        {"va_ownVmCos_A53", va_ownVmCos_A53, true, 8, true, kVspVariantVa},
        {"vb_ownVmSin_A53", vb_ownVmSin_A53, false, 4, true, kVspVariantVb},
        {"vb_ownVmCos_A53", vb_ownVmCos_A53, true, 4, true, kVspVariantVb},
        {"sb_ownVmSin_Slot0", sb_ownVmSin_Slot0, false, 8, false, kVspVariantSb},
        {"sb_ownVmCos_Slot0", sb_ownVmCos_Slot0, true, 8, false, kVspVariantSb},
        {"va_ownVmSin_Slot0", va_ownVmSin_Slot0, false, 8, false, kVspVariantVa},
        {"va_ownVmCos_Slot0", va_ownVmCos_Slot0, true, 8, false, kVspVariantVa},
        {"vb_ownVmSin_Slot0", vb_ownVmSin_Slot0, false, 8, false, kVspVariantVb},
        {"vb_ownVmCos_Slot0", vb_ownVmCos_Slot0, true, 8, false, kVspVariantVb},
    };
    constexpr double kLarge = 1e300, kTiny = 1e-300;
    for (const Case& c : cases) {
        if (!testsupport::machineRunsVariant(c.variant)) continue;
        std::vector<double> pool = {40000.0, 0.5, 3.0, -2.5, 1000.0};
        if (c.drags) {
            pool = pathRevealing(c.kernel);
            ASSERT_FALSE(pool.empty()) << c.name;
        }
        // Three blocks and a tail; the large lane and a tiny one in the middle block.
        const int len = 3 * c.block + 3, large = c.block + 1, tiny = c.block + 2;
        std::vector<double> x(len), y(len);
        for (int i = 0; i < len; ++i) x[i] = pool[i % pool.size()];
        x[large] = kLarge;
        x[tiny] = kTiny;
        ASSERT_EQ(c.kernel(x.data(), y.data(), len), vspStatusOk);
        for (int i = 0; i < len; ++i) {
            // Alone, an element is treated by its own size; in a block of large lanes it is
            // reduced exactly.
            double alone;
            c.kernel(&x[i], &alone, 1);
            std::vector<double> block(c.block, kLarge), exact(c.block);
            block[0] = x[i];
            c.kernel(block.data(), exact.data(), c.block);
            const bool dragged = c.drags && i / c.block == 1;
            EXPECT_EQ(bitsOf(y[i]), bitsOf(dragged ? exact[0] : alone)) << c.name << " lane " << i;
        }
        EXPECT_EQ(y[tiny], c.cosine ? 1.0 : kTiny) << c.name;
    }
}

TEST(VmSinCosVariants, SpecialValueRoutinesAnswerOnlyInfinitiesAndNaNs) {
    struct Routine {
        const char* name;
        VspStatus (*fn)(const double*, double*);
        int variant;
    };
    const Routine routines[] = {
        {"sb_ownVmSinSpecial", sb_ownVmSinSpecial, kVspVariantSb},
        {"sb_ownVmCosSpecial", sb_ownVmCosSpecial, kVspVariantSb},
        {"va_ownVmSinSpecial", va_ownVmSinSpecial, kVspVariantVa},
        {"va_ownVmCosSpecial", va_ownVmCosSpecial, kVspVariantVa},
        {"vb_ownVmSinSpecial", vb_ownVmSinSpecial, kVspVariantVb},
        {"vb_ownVmCosSpecial", vb_ownVmCosSpecial, kVspVariantVb},
    };
    struct Case {
        uint64_t x;
        VspStatus status;
        uint64_t y;  // what the result cell holds afterwards; it starts as kUntouched
    };
    constexpr uint64_t kUntouched = 0x4045000000000000;  // 42.0
    const Case cases[] = {
        {bitsOf(1.5), vspStatusOk, kUntouched},
        {bitsOf(-0.0), vspStatusOk, kUntouched},
        {bitsOf(DBL_MAX), vspStatusOk, kUntouched},
        {bitsOf(DBL_TRUE_MIN), vspStatusOk, kUntouched},
        {0x7FF0000000000000, vspStatusOutOfDomain, 0xFFF8000000000000},  // the default NaN
        {0xFFF0000000000000, vspStatusOutOfDomain, 0xFFF8000000000000},
        {0x7FF8000000000123, vspStatusOk, 0x7FF8000000000123},
        {0xFFF0000000000001, vspStatusOk, 0xFFF8000000000001},  // quieted
    };
    for (const Routine& r : routines) {
        if (!testsupport::machineRunsVariant(r.variant)) continue;
        for (const Case& c : cases) {
            const double x = vmtest::fromBits(c.x);
            double y = vmtest::fromBits(kUntouched);
            EXPECT_EQ(r.fn(&x, &y), c.status) << r.name << " " << std::hex << c.x;
            EXPECT_EQ(bitsOf(y), c.y) << r.name << " " << std::hex << c.x;
        }
    }
}

}  // namespace
