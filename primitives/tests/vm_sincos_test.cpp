// Accuracy and special values of every sine and cosine kernel, measured against MPFR.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/vm_kernels.h"
#include "testsupport/ulp.h"
#include "testsupport/variants.h"

namespace {

using vmtest::bitsOf;
using vmtest::fromBits;

using vmtest::SinCosClass;
using Kernel = vmtest::SinCosKernel;

// The kernels of every variant this machine runs.
std::vector<Kernel> runnableKernels() {
    std::vector<Kernel> out;
    for (const Kernel& k : vmtest::kSinCosKernels) {
        if (testsupport::machineRunsVariant(k.variant)) out.push_back(k);
    }
    return out;
}

struct Corpus {
    std::vector<double> x;
    std::vector<long double> sin, cos;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus k;
        k.x = vmtest::finiteCorpus(4096, 37, 3000);
        for (double x : k.x) {
            k.sin.push_back(vmtest::exactSinCos(x, false));
            k.cos.push_back(vmtest::exactSinCos(x, true));
        }
        return k;
    }();
    return c;
}

// Fails unless y is within the kernel's class bound of the exact value.
::testing::AssertionResult withinBound(const Kernel& k, double x, double y, long double exact) {
    const double err = vmtest::classError(k.cls, y, exact);
    if (err <= vmtest::classBound(k.cls)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << k.name << "(" << x << ") = " << y << ", error " << err
                                         << (k.cls == SinCosClass::k26 ? " absolute" : " ulp");
}

TEST(VmSinCos, EveryKernelStaysWithinItsClassBoundOverTheCorpus) {
    const Corpus& c = corpus();
    const int32_t n = static_cast<int32_t>(c.x.size());
    std::vector<double> y(c.x.size());
    for (const Kernel& k : runnableKernels()) {
        ASSERT_EQ(k.fn(c.x.data(), y.data(), n), vspStatusOk) << k.name;
        double worst = 0.0;
        int failures = 0;
        for (int32_t i = 0; i < n; ++i) {
            const long double exact = k.cosine ? c.cos[i] : c.sin[i];
            worst = std::max(worst, vmtest::classError(k.cls, y[i], exact));
            if (failures < 5 && !withinBound(k, c.x[i], y[i], exact)) {
                ++failures;
                ADD_FAILURE() << withinBound(k, c.x[i], y[i], exact).message();
            }
        }
        std::cout << k.name << ": " << n << " arguments, largest error " << worst
                  << (k.cls == SinCosClass::k26 ? " absolute\n" : " ulp\n");
    }
}

// The routines the 26-bit kernels hand their out-of-range lanes to: the portable algorithm
// with other summation orders; close to double precision in absolute terms.
struct ScalarRoutine {
    const char* name;
    VspStatus (*fn)(const double*, double*);
    bool cosine;
    int variant;
};

const ScalarRoutine kScalarRoutines[] = {
    {"sa_ownVmSinScalar", sa_ownVmSinScalar, false, kVspVariantSa},
    {"sa_ownVmCosScalar", sa_ownVmCosScalar, true, kVspVariantSa},
    {"sb_ownVmSinScalar", sb_ownVmSinScalar, false, kVspVariantSb},
    {"sb_ownVmCosScalar", sb_ownVmCosScalar, true, kVspVariantSb},
    {"sc_ownVmCosScalar", sc_ownVmCosScalar, true, kVspVariantSc},
    {"va_ownVmSinScalar", va_ownVmSinScalar, false, kVspVariantVa},
    {"va_ownVmCosScalar", va_ownVmCosScalar, true, kVspVariantVa},
    {"vb_ownVmSinScalar", vb_ownVmSinScalar, false, kVspVariantVb},
    {"vb_ownVmCosScalar", vb_ownVmCosScalar, true, kVspVariantVb},
};

TEST(VmSinCos, ScalarRoutinesStayCloseToTheExactValue) {
    const Corpus& c = corpus();
    for (const ScalarRoutine& s : kScalarRoutines) {
        if (!testsupport::machineRunsVariant(s.variant)) continue;
        for (size_t i = 0; i < c.x.size(); ++i) {
            double y;
            ASSERT_EQ(s.fn(&c.x[i], &y), vspStatusOk);
            const long double exact = s.cosine ? c.cos[i] : c.sin[i];
            ASSERT_LE(std::fabs(static_cast<long double>(y) - exact), 0x1p-51L)
                << s.name << " " << c.x[i];
        }
    }
}

TEST(VmSinCos, LargeArgumentReductionLeavesTheRightRemainder) {
    // x = (4M + q)*pi/2 + hi + lo: the remainder's sine and cosine, turned by q quarters, are
    // those of x.
    for (double x : {0x1p17, -0x1p17, 3.0e5, 0x1p23, -0x1.fffffffffffffp22, 0x1p30, 1e22, -1e22,
                     0x1p1023, std::numeric_limits<double>::max(), 123456789.0}) {
        double out[2];
        const int q = pt_ownVmReduceLarge(x, out);
        ASSERT_GE(q, 0);
        ASSERT_LE(q, 3);
        EXPECT_LE(std::fabs(out[0]), 0.7854 + 1e-9) << x;
        EXPECT_LE(std::fabs(out[1]), std::ldexp(std::fabs(out[0]), -50) + 1e-300) << x;
        const long double r = static_cast<long double>(out[0]) + out[1];
        const long double s = std::sin(r), co = std::cos(r);
        const long double turned[4] = {s, co, -s, -co};
        EXPECT_LE(std::fabs(turned[q] - vmtest::exactSinCos(x, false)), 1e-17L) << x;
    }
}

struct ExactCase {
    double x;
    double sin;
    double cos;
};

TEST(VmSinCos, ZerosTinyAndSubnormalArgumentsGiveExactResults) {
    const double tiny = std::ldexp(1.0, -300), sub = fromBits(1), bigSub = fromBits(0xFFFFF);
    const ExactCase cases[] = {
        {0.0, 0.0, 1.0},     {-0.0, -0.0, 1.0}, {tiny, tiny, 1.0},
        {-tiny, -tiny, 1.0}, {sub, sub, 1.0},   {-bigSub, -bigSub, 1.0},
    };
    for (const Kernel& k : runnableKernels()) {
        for (const ExactCase& c : cases) {
            double y = 7.0;
            ASSERT_EQ(k.fn(&c.x, &y, 1), vspStatusOk);
            const double want = k.cosine ? c.cos : c.sin;
            if (k.cosine && k.cls == SinCosClass::k26) {
                // Its polynomial at the reduced argument pi/2.
                EXPECT_EQ(y, 1.0000000060538703) << k.name << " " << c.x;
            } else {
                EXPECT_EQ(bitsOf(y), bitsOf(want)) << k.name << " " << c.x;
            }
        }
    }
}

TEST(VmSinCos, OddAndEvenSymmetryHoldsBitForBit) {
    const Corpus& c = corpus();
    std::vector<double> neg(c.x.size()), y(c.x.size()), yn(c.x.size());
    for (size_t i = 0; i < c.x.size(); ++i) neg[i] = -c.x[i];
    const int32_t n = static_cast<int32_t>(c.x.size());
    for (const Kernel& k : runnableKernels()) {
        // These reduce x + pi/2, which is not symmetric.
        if (k.cosine && k.cls != SinCosClass::k53) continue;
        k.fn(c.x.data(), y.data(), n);
        k.fn(neg.data(), yn.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            const double want = k.cosine ? y[i] : -y[i];
            ASSERT_EQ(bitsOf(yn[i]), bitsOf(want)) << k.name << " " << c.x[i];
        }
    }
}

// Block elements and the one-at-a-time tail compute alike, and in place equals out of place.
// Up to 19 elements: blocks of 4, 8 and 16 with a tail.
TEST(VmSinCos, TailBlocksAndInPlaceCallsAgree) {
    std::vector<double> x;
    for (int i = 0; i < 19; ++i) x.push_back(-3000.0 + 611.3 * i);
    for (const Kernel& k : runnableKernels()) {
        for (int32_t len = 1; len <= 19; ++len) {
            std::vector<double> whole(len), inPlace(x.begin(), x.begin() + len);
            ASSERT_EQ(k.fn(x.data(), whole.data(), len), vspStatusOk);
            ASSERT_EQ(k.fn(inPlace.data(), inPlace.data(), len), vspStatusOk);
            for (int32_t i = 0; i < len; ++i) {
                double alone;
                k.fn(&x[i], &alone, 1);
                EXPECT_EQ(bitsOf(whole[i]), bitsOf(alone)) << k.name << " len " << len << " " << i;
                EXPECT_EQ(bitsOf(inPlace[i]), bitsOf(whole[i])) << k.name << " len " << len;
            }
        }
    }
}

TEST(VmSinCos, OneLargeLaneSendsItsBlockThroughTheExactReduction) {
    // The large lane lies in the third block of four, the second of eight, the first of 16.
    const double x[] = {0.1,   0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9,
                        1e300, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7};
    for (const Kernel& k : runnableKernels()) {
        double y[17];
        ASSERT_EQ(k.fn(x, y, 17), vspStatusOk);
        for (int i = 0; i < 17; ++i) {
            EXPECT_TRUE(withinBound(k, x[i], y[i], vmtest::exactSinCos(x[i], k.cosine)));
        }
    }
}

// Between 65536 and 65568 the table path of the 53-bit class would round N*pi/256 and lose
// about 7e-12; those arguments take the exact reduction instead.
TEST(VmSinCos, ArgumentsJustAbove65536KeepFullAccuracy) {
    std::vector<double> x;
    for (double v = 65536.0; v <= 65568.0; v += 0.0625) x.push_back(v);
    x.push_back(std::nextafter(65536.0, 1e9));
    for (const Kernel& k : runnableKernels()) {
        if (k.cls == SinCosClass::k26) continue;
        std::vector<double> y(x.size());
        k.fn(x.data(), y.data(), static_cast<int32_t>(x.size()));
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_TRUE(withinBound(k, x[i], y[i], vmtest::exactSinCos(x[i], k.cosine)));
        }
    }
}

// A kernel with what it hands its lanes out of range to: the short kernels their scalar
// routine, the polynomial kernels the 53-bit kernel of their variant (for one element, its
// exact path).
struct OutOfRange {
    const char* name;
    VspVmKernel kernel;
    bool cosine;
    SinCosClass cls;
    int variant;
    VspStatus (*fallback)(const double* x, double* y);
};

template <VspVmKernel kKernel>
VspStatus oneElement(const double* x, double* y) {
    return kKernel(x, y, 1);
}

const OutOfRange kOutOfRange[] = {
    {"sa_ownVmSin_A26", sa_ownVmSin_A26, false, SinCosClass::k26, kVspVariantSa, sa_ownVmSinScalar},
    {"sa_ownVmCos_A26", sa_ownVmCos_A26, true, SinCosClass::k26, kVspVariantSa, sa_ownVmCosScalar},
    {"sb_ownVmSin_A26", sb_ownVmSin_A26, false, SinCosClass::k26, kVspVariantSb, sb_ownVmSinScalar},
    {"sb_ownVmCos_A26", sb_ownVmCos_A26, true, SinCosClass::k26, kVspVariantSb, sb_ownVmCosScalar},
    {"sc_ownVmCos_A26", sc_ownVmCos_A26, true, SinCosClass::k26, kVspVariantSc, sc_ownVmCosScalar},
    {"va_ownVmSin_A26", va_ownVmSin_A26, false, SinCosClass::k26, kVspVariantVa, va_ownVmSinScalar},
    {"va_ownVmCos_A26", va_ownVmCos_A26, true, SinCosClass::k26, kVspVariantVa, va_ownVmCosScalar},
    {"vb_ownVmSin_A26", vb_ownVmSin_A26, false, SinCosClass::k26, kVspVariantVb, vb_ownVmSinScalar},
    {"vb_ownVmCos_A26", vb_ownVmCos_A26, true, SinCosClass::k26, kVspVariantVb, vb_ownVmCosScalar},
    {"sb_ownVmSin_Slot0", sb_ownVmSin_Slot0, false, SinCosClass::kPolynomial, kVspVariantSb,
     oneElement<sb_ownVmSin_A53>},
    {"sb_ownVmCos_Slot0", sb_ownVmCos_Slot0, true, SinCosClass::kPolynomial, kVspVariantSb,
     oneElement<sb_ownVmCos_A53>},
    {"va_ownVmSin_Slot0", va_ownVmSin_Slot0, false, SinCosClass::kPolynomial, kVspVariantVa,
     oneElement<va_ownVmSin_A53>},
    {"va_ownVmCos_Slot0", va_ownVmCos_Slot0, true, SinCosClass::kPolynomial, kVspVariantVa,
     oneElement<va_ownVmCos_A53>},
    {"vb_ownVmSin_Slot0", vb_ownVmSin_Slot0, false, SinCosClass::kPolynomial, kVspVariantVb,
     oneElement<vb_ownVmSin_A53>},
    {"vb_ownVmCos_Slot0", vb_ownVmCos_Slot0, true, SinCosClass::kPolynomial, kVspVariantVb,
     oneElement<vb_ownVmCos_A53>},
};

// The ranges end at |x| = 2^24 for the sine and |x + pi/2| = 2^23 (rounded) for the cosine.
TEST(VmSinCos, LanesOutOfRangeGoToTheFallbackExactlyAtTheThresholds) {
    struct Case {
        double x;
        bool cosineFlagged;
        bool sineFlagged;
    };
    const double above24 = std::nextafter(0x1p24, 1e300);
    const Case cases[] = {
        {0x1p24, true, false},
        {above24, true, true},
        {-above24, true, true},
        {0x1p23 - 1.0, true, false},  // (2^23 - 1) + pi/2 rounds above 2^23
        {-(0x1p23 - 1.0), false, false},
        {1e22, true, true},
        {std::numeric_limits<double>::max(), true, true},
    };
    for (const OutOfRange& k : kOutOfRange) {
        if (!testsupport::machineRunsVariant(k.variant)) continue;
        for (const Case& c : cases) {
            // Inside a full block (of up to 16) and alone, the same treatment.
            double block[16], y[16], alone, fallback;
            for (int i = 0; i < 16; ++i) block[i] = 0.25 * i - 1.5;
            block[1] = c.x;
            ASSERT_EQ(k.kernel(block, y, 16), vspStatusOk);
            ASSERT_EQ(k.kernel(&c.x, &alone, 1), vspStatusOk);
            k.fallback(&c.x, &fallback);
            EXPECT_EQ(bitsOf(y[1]), bitsOf(alone)) << k.name << " " << c.x;
            if (k.cosine ? c.cosineFlagged : c.sineFlagged) {
                EXPECT_EQ(bitsOf(y[1]), bitsOf(fallback)) << k.name << " " << c.x;
            } else {
                // A polynomial kernel and its exact path are both close enough to agree often.
                if (k.cls == SinCosClass::k26) {
                    EXPECT_NE(bitsOf(y[1]), bitsOf(fallback)) << k.name << " " << c.x;
                }
                EXPECT_LE(vmtest::classError(k.cls, y[1], vmtest::exactSinCos(c.x, k.cosine)),
                          vmtest::classBound(k.cls))
                    << k.name << " " << c.x;
            }
        }
    }
}

}  // namespace
