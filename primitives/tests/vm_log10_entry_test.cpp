// The log10 wrappers and the dispatch entry, and the floating-point environment the kernels
// leave to their caller.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "primitives/tests/vm_log10_reference.h"

namespace {

using vmtest::bitsOf;
using vmtest::fromBits;
using vmtest::Log10Kernel;

struct EntryRow {
    int variant;
    VspVmKernel wrapper;
    VspVmKernel kernel;  // slot 2 of the variant's table
};

const EntryRow kEntryRows[] = {
    {kVspVariantPt, pt_vspLog10_64f_A26, pt_ownVmLog10},
    {kVspVariantSa, sa_vspLog10_64f_A26, sa_ownVmLog10_A26},
    {kVspVariantSb, sb_vspLog10_64f_A26, sa_ownVmLog10_A26},
    {kVspVariantSm, sm_vspLog10_64f_A26, sa_ownVmLog10_A26},
    {kVspVariantSc, sc_vspLog10_64f_A26, sa_ownVmLog10_A26},
    {kVspVariantVa, va_vspLog10_64f_A26, va_ownVmLog10_Slot0},
    {kVspVariantVb, vb_vspLog10_64f_A26, vb_ownVmLog10_A26},
};

TEST(VmLog10Entry, RunsSlotTwoOfTheSelectedVariantsTable) {
    std::vector<double> x = vmtest::log10Corpus(200, 11);
    x.push_back(0.0);
    const auto n = static_cast<int32_t>(x.size());
    const size_t bytes = x.size() * sizeof(double);
    for (const EntryRow& row : kEntryRows) {
        if (!testsupport::machineRunsVariant(row.variant)) continue;
        const char* code = testsupport::variantCode(row.variant);
        std::vector<double> want(x.size()), viaWrapper(x.size()), viaEntry(x.size());
        ASSERT_EQ(row.kernel(x.data(), want.data(), n), vspStatusLogOfZero) << code;
        EXPECT_EQ(row.wrapper(x.data(), viaWrapper.data(), n), vspStatusLogOfZero) << code;
        EXPECT_EQ(std::memcmp(viaWrapper.data(), want.data(), bytes), 0) << code;
        testsupport::ScopedVariant scoped(row.variant);
        EXPECT_EQ(vspLog10_64f_A26(x.data(), viaEntry.data(), n), vspStatusLogOfZero) << code;
        EXPECT_EQ(std::memcmp(viaEntry.data(), want.data(), bytes), 0) << code;
    }
}

// Arguments that raise every floating-point exception on the way (invalid, divide-by-zero,
// denormal, inexact) and take the special paths, over a block and a tail.
const double kRaising[] = {0.0, -1.0,  fromBits(3), INFINITY,  fromBits(0x7FF0000000000001),
                           0.3, 1e300, 7.0,         1.0000001, -INFINITY,
                           2.5};
constexpr int32_t kRaisingCount = sizeof kRaising / sizeof kRaising[0];

// MXCSR words a caller may hold: plain; with flags already raised; rounding down with
// flush-to-zero and denormals-are-zero; every exception unmasked, with and without flags.
const uint32_t kEntryCallerMxcsr[] = {0x1F80, 0x1F80 | 0x3F, 0x1F80 | 0x2000 | 0x8040 | 0x21, 0x0000,
                                 0x0000 | 0x3F};

TEST(VmLog10Environment, CallerMxcsrComesBackExactly) {
    for (const Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        for (uint32_t mxcsr : kEntryCallerMxcsr) {
            double y[kRaisingCount];
            const uint32_t outer = _mm_getcsr();
            _mm_setcsr(mxcsr);
            const VspStatus status = k.fn(kRaising, y, kRaisingCount);
            const uint32_t after = _mm_getcsr();
            _mm_setcsr(outer);
            EXPECT_EQ(after, mxcsr) << k.name << " caller MXCSR " << std::hex << mxcsr;
            EXPECT_EQ(status, vspStatusOutOfDomain) << k.name;
        }
    }
}

uint16_t x87ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void loadX87ControlWord(uint16_t word) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(word)); }

uint16_t x87ExceptionFlags() {
    uint16_t word;
    __asm__ volatile("fnstsw %0" : "=m"(word));
    return word & 0x3F;
}

// sqrt(-1) on the x87 raises its invalid flag.
void raiseX87Invalid() { __asm__ volatile("fld1\n\tfchs\n\tfsqrt\n\tfstp %%st(0)" : : : "st"); }

// The SSE2 26-bit kernel computes its special elements on the x87: it masks the x87
// exceptions for the call, clears the flags, and gives the caller's control word back.
TEST(VmLog10Environment, X87ControlWordComesBackAndItsFlagsAreCleared) {
    const uint16_t outer = x87ControlWord();
    for (uint16_t word : {outer, static_cast<uint16_t>(outer & ~0x3F), uint16_t{0x0C7F}}) {
        loadX87ControlWord(word);
        if ((word & 0x01) != 0) raiseX87Invalid();  // a flag pending from before the call
        double y[kRaisingCount];
        EXPECT_EQ(sa_ownVmLog10_A26(kRaising, y, kRaisingCount), vspStatusOutOfDomain);
        const uint16_t after = x87ControlWord();
        const uint16_t flags = x87ExceptionFlags();
        loadX87ControlWord(outer);
        EXPECT_EQ(after, word) << std::hex << word;
        EXPECT_EQ(flags, 0) << std::hex << word;
        EXPECT_EQ(bitsOf(y[0]), bitsOf(-INFINITY));
        EXPECT_TRUE(std::isnan(y[1]));
        EXPECT_LE(std::fabs(y[2] - vmtest::exactLog10(kRaising[2])), 1e-13);
    }
}

// The SSE kernels keep the caller's rounding: results move by a few roundings, never by a
// table cell. (The slot-0 kernels of SSSE3 and SSE4 round the reciprocal in that mode too:
// one off the nearest integer, their table value and polynomial nearly cancel within about
// 2^-10 of 1, where they keep an absolute error below 2^-52 but lose relative accuracy.) The
// portable kernel rounds to nearest whatever the caller set.
TEST(VmLog10Environment, DirectedRoundingKeepsEveryKernelNearItsClassBound) {
    const std::vector<double> x = vmtest::log10Corpus(500, 5);
    std::vector<long double> exact;
    for (double v : x) exact.push_back(vmtest::exactLog10(v));
    const auto n = static_cast<int32_t>(x.size());
    std::vector<double> nearest(x.size()), y(x.size());
    for (const Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        k.fn(x.data(), nearest.data(), n);
        for (uint32_t mode : {0x2000u, 0x4000u, 0x6000u}) {
            const uint32_t outer = _mm_getcsr();
            _mm_setcsr(0x1F80 | mode);
            k.fn(x.data(), y.data(), n);
            _mm_setcsr(outer);
            if (k.family == vmtest::Log10Family::kPortable) {
                EXPECT_EQ(std::memcmp(y.data(), nearest.data(), x.size() * sizeof(double)), 0);
                continue;
            }
            double worst = 0.0;
            for (int32_t i = 0; i < n; ++i) {
                const double ratio = vmtest::log10ErrorRatio(k.bound, y[i], exact[i]);
                if (std::fabs(y[i] - exact[i]) > 0x1p-52) worst = std::max(worst, ratio);
            }
            EXPECT_LE(worst, 4.0) << k.name << " rounding mode " << (mode >> 13);
        }
    }
}

}  // namespace
