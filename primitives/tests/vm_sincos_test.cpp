// Accuracy and special values of the portable and SSE2 sine and cosine kernels, measured
// against MPFR.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/vm_kernels.h"
#include "testsupport/ulp.h"

namespace {

using vmtest::bitsOf;
using vmtest::fromBits;

using vmtest::kShortClassBound;
using Kernel = vmtest::SinCosKernel;
constexpr const auto& kKernels = vmtest::kSinCosKernels;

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
    if (k.shortClass) {
        const double err = static_cast<double>(std::fabs(static_cast<long double>(y) - exact));
        if (err <= kShortClassBound) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << k.name << "(" << x << ") = " << y << ", absolute error " << err;
    }
    const double ulps = testsupport::ulpError(y, exact);
    if (ulps <= 1.0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << k.name << "(" << x << ") = " << y << ", " << ulps << " ulp";
}

TEST(VmSinCos, EveryKernelStaysWithinItsClassBoundOverTheCorpus) {
    const Corpus& c = corpus();
    const int32_t n = static_cast<int32_t>(c.x.size());
    std::vector<double> y(c.x.size());
    for (const Kernel& k : kKernels) {
        ASSERT_EQ(k.fn(c.x.data(), y.data(), n), vspStatusOk) << k.name;
        double worst = 0.0;
        int failures = 0;
        for (int32_t i = 0; i < n; ++i) {
            const long double exact = k.cosine ? c.cos[i] : c.sin[i];
            const double err =
                k.shortClass
                    ? static_cast<double>(std::fabs(static_cast<long double>(y[i]) - exact))
                    : testsupport::ulpError(y[i], exact);
            worst = std::max(worst, err);
            if (failures < 5 && !withinBound(k, c.x[i], y[i], exact)) {
                ++failures;
                ADD_FAILURE() << withinBound(k, c.x[i], y[i], exact).message();
            }
        }
        std::cout << k.name << ": " << n << " arguments, largest error " << worst
                  << (k.shortClass ? " absolute\n" : " ulp\n");
    }
}

// The routines the 26-bit kernels hand their out-of-range lanes to: the portable algorithm
// with other summation orders; close to double precision in absolute terms.
TEST(VmSinCos, ScalarRoutinesStayCloseToTheExactValue) {
    const Corpus& c = corpus();
    for (size_t i = 0; i < c.x.size(); ++i) {
        double s, co;
        ASSERT_EQ(sa_ownVmSinScalar(&c.x[i], &s), vspStatusOk);
        ASSERT_EQ(sa_ownVmCosScalar(&c.x[i], &co), vspStatusOk);
        ASSERT_LE(std::fabs(static_cast<long double>(s) - c.sin[i]), 0x1p-51L) << c.x[i];
        ASSERT_LE(std::fabs(static_cast<long double>(co) - c.cos[i]), 0x1p-51L) << c.x[i];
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
    for (const Kernel& k : kKernels) {
        for (const ExactCase& c : cases) {
            double y = 7.0;
            ASSERT_EQ(k.fn(&c.x, &y, 1), vspStatusOk);
            const double want = k.cosine ? c.cos : c.sin;
            if (k.cosine && k.shortClass) {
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
    for (const Kernel& k : kKernels) {
        if (k.cosine && k.shortClass) continue;  // reduces x + pi/2, which is not symmetric
        k.fn(c.x.data(), y.data(), n);
        k.fn(neg.data(), yn.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            const double want = k.cosine ? y[i] : -y[i];
            ASSERT_EQ(bitsOf(yn[i]), bitsOf(want)) << k.name << " " << c.x[i];
        }
    }
}

// Block elements and the one-at-a-time tail compute alike, and in place equals out of place.
TEST(VmSinCos, TailBlocksAndInPlaceCallsAgree) {
    std::vector<double> x;
    for (int i = 0; i < 11; ++i) x.push_back(-3000.0 + 611.3 * i);
    for (const Kernel& k : kKernels) {
        for (int32_t len = 1; len <= 11; ++len) {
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
    const double x[] = {0.1, 1e300, 0.2, 0.3, 0.4};
    for (const Kernel& k : kKernels) {
        double y[5];
        ASSERT_EQ(k.fn(x, y, 5), vspStatusOk);
        for (int i = 0; i < 5; ++i) {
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
    for (const Kernel& k : kKernels) {
        if (k.shortClass) continue;
        std::vector<double> y(x.size());
        k.fn(x.data(), y.data(), static_cast<int32_t>(x.size()));
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_TRUE(withinBound(k, x[i], y[i], vmtest::exactSinCos(x[i], k.cosine)));
        }
    }
}

TEST(VmSinCos, ShortClassHandsOutOfRangeLanesToTheScalarRoutine) {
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
    for (const Case& c : cases) {
        // Inside a block of four and alone, the same treatment.
        const double block[4] = {0.25, c.x, -0.5, 1.5};
        for (bool cosine : {false, true}) {
            const VspVmKernel kernel = cosine ? sa_ownVmCos_A26 : sa_ownVmSin_A26;
            double y[4], alone, scalar;
            ASSERT_EQ(kernel(block, y, 4), vspStatusOk);
            ASSERT_EQ(kernel(&c.x, &alone, 1), vspStatusOk);
            (cosine ? sa_ownVmCosScalar : sa_ownVmSinScalar)(&c.x, &scalar);
            EXPECT_EQ(bitsOf(y[1]), bitsOf(alone)) << c.x;
            const bool flagged = cosine ? c.cosineFlagged : c.sineFlagged;
            if (flagged) {
                EXPECT_EQ(bitsOf(y[1]), bitsOf(scalar)) << cosine << " " << c.x;
            } else {
                EXPECT_NE(bitsOf(y[1]), bitsOf(scalar)) << cosine << " " << c.x;
                EXPECT_LE(std::fabs(y[1] - static_cast<double>(vmtest::exactSinCos(c.x, cosine))),
                          kShortClassBound);
            }
        }
    }
}

}  // namespace
