// What the decimal-logarithm tests share: the kernels with their accuracy class, the exact
// reference from MPFR and the argument corpus.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/log10_kernels.h"
#include "testsupport/ulp.h"
#include "testsupport/variants.h"

namespace vmtest {

// log10 x correctly rounded to long double (64 significant bits), for a positive double.
inline long double exactLog10(double x) {
    mpfr_t a;
    mpfr_init2(a, 64);
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_log10(a, a, MPFR_RNDN);
    const long double v = mpfr_get_ld(a, MPFR_RNDN);
    mpfr_clear(a);
    return v;
}

// How a kernel computes, which decides its result on exact powers of two and its bound.
enum class Log10Family {
    kPortable,    // the per-element algorithm: 65-entry table
    kTable257,    // SSE2 26-bit class
    kTable513,    // SSE2 53-bit class
    kReciprocal,  // approximate reciprocal, 513-entry table
    kHiLo,        // approximate reciprocal quantised by 111/256, head and tail table
};

// Accuracy classes: the 53-bit class holds 1 ulp; the slot-0 kernels add a rounded table
// value to a polynomial that may cancel half of it (within about 2^-10 of 1), so the table's
// half ulp can count as a whole one of the result: 3 ulp with the polynomial's and the sum's
// roundings (2.01 measured); the 26-bit class is held to an absolute bound (the SSE2 kernel drops
// the cubic term of log10(1 + v), |v| < 2^-9: up to about 2^-29.8) and, where its result is small,
// to a relative one (v^2/3 < 2^-19.5).
enum class Log10Class { k53, kSlot0, k26 };

inline constexpr double kLog10ShortAbsBound = 0x1p-29;
inline constexpr double kLog10ShortRelBound = 0x1p-19;

struct Log10Kernel {
    const char* name;
    VspVmKernel fn;
    int variant;  // the processor variant whose instructions it uses
    Log10Class cls;
    Log10Family family;
    const char* hookName;
};

inline const Log10Kernel kLog10Kernels[] = {
    {"pt_ownVmLog10", pt_ownVmLog10, kVspVariantPt, Log10Class::k53, Log10Family::kPortable,
     "vdLog10"},
    {"sa_ownVmLog10_A26", sa_ownVmLog10_A26, kVspVariantSa, Log10Class::k26, Log10Family::kTable257,
     "vdLog10"},
    {"sa_ownVmLog10_A53", sa_ownVmLog10_A53, kVspVariantSa, Log10Class::k53, Log10Family::kTable513,
     ""},
    {"sb_ownVmLog10_Slot0", sb_ownVmLog10_Slot0, kVspVariantSb, Log10Class::kSlot0,
     Log10Family::kReciprocal, ""},
    {"sc_ownVmLog10_Slot0", sc_ownVmLog10_Slot0, kVspVariantSc, Log10Class::kSlot0,
     Log10Family::kReciprocal, ""},
    {"va_ownVmLog10_Slot0", va_ownVmLog10_Slot0, kVspVariantVa, Log10Class::kSlot0,
     Log10Family::kReciprocal, ""},
    {"va_ownVmLog10_A53", va_ownVmLog10_A53, kVspVariantVa, Log10Class::k53, Log10Family::kHiLo,
     ""},
    {"vb_ownVmLog10_Slot0", vb_ownVmLog10_Slot0, kVspVariantVb, Log10Class::kSlot0,
     Log10Family::kReciprocal, ""},
    {"vb_ownVmLog10_A53", vb_ownVmLog10_A53, kVspVariantVb, Log10Class::k53, Log10Family::kHiLo,
     ""},
    {"vb_ownVmLog10_A26", vb_ownVmLog10_A26, kVspVariantVb, Log10Class::k26,
     Log10Family::kReciprocal, ""},
};

// The kernels this machine can run.
inline std::vector<Log10Kernel> runnableLog10Kernels() {
    std::vector<Log10Kernel> out;
    for (const Log10Kernel& k : kLog10Kernels) {
        if (testsupport::machineRunsVariant(k.variant)) out.push_back(k);
    }
    return out;
}

// The error of y against the exact value as a multiple of the class bound (the larger of the
// two for the 26-bit class): at most 1 passes.
inline double log10ErrorRatio(Log10Class cls, double y, long double exact) {
    if (cls == Log10Class::k53) return testsupport::ulpError(y, exact);
    if (cls == Log10Class::kSlot0) return testsupport::ulpError(y, exact) / 3.0;
    const long double err = std::fabs(static_cast<long double>(y) - exact);
    if (exact == 0.0L) return err == 0.0L ? 0.0 : INFINITY;
    return static_cast<double>(
        std::max(err / kLog10ShortAbsBound, err / (kLog10ShortRelBound * std::fabs(exact))));
}

// Positive finite arguments that reach every path: values near 1 (the polynomial-only path
// of the portable algorithm and the small results), the cell boundaries of every table scaled
// over the exponent range, the reciprocal's rounding boundaries, subnormals, powers of ten,
// the ends of the range, and `randomCount` log-uniform arguments.
inline std::vector<double> log10Corpus(int randomCount, uint64_t seed) {
    std::vector<double> xs;
    std::mt19937_64 gen(seed);
    std::uniform_int_distribution<int> exponent(-1022, 1023);
    auto around = [&xs](double x) {
        if (x > fromBits(1)) xs.push_back(std::nextafter(x, 0.0));
        xs.push_back(x);
        if (x < DBL_MAX) xs.push_back(std::nextafter(x, INFINITY));
    };
    for (double x : {1.0, 10.0, 100.0, 5.0, 0.5, 2.0, 1e-30, 1e300, 1e-300, DBL_MIN, DBL_MAX,
                     fromBits(1), fromBits(0x000FFFFFFFFFFFFF), fromBits(0x0000000100000000)}) {
        around(x);
    }
    for (int p = -307; p <= 308; ++p) xs.push_back(std::pow(10.0, p));
    for (int j = 1; j <= 52; ++j) {
        for (double k : {1.0, 3.0, 1.5}) {
            around(1.0 + k * std::ldexp(1.0, -j));
            around(1.0 - k * std::ldexp(1.0, -j - 1));
        }
    }
    around(1.0 + 3.0 / 512);
    around(1.0 - 3.0 / 512);
    // Rounding boundaries of the table indices (midpoints between cells) and of the
    // reciprocal (1/m' at c + 1/2), each at a random binary exponent.
    for (int cells : {128, 512, 1024}) {
        for (int j = 0; j < cells; ++j) {
            around(std::ldexp(1.0 + (2.0 * j + 1) / (2 * cells), exponent(gen)));
        }
    }
    for (int c = 512; c < 1024; ++c) around(std::ldexp(2048.0 / (2 * c + 1), exponent(gen)));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<uint64_t> mantissa(1, 0x000FFFFFFFFFFFFFull);
    for (int i = 0; i < randomCount; ++i) {
        xs.push_back(std::ldexp(1.0 + unit(gen), exponent(gen)));
        xs.push_back(0.5 + 1.5 * unit(gen));
        xs.push_back(fromBits(mantissa(gen)));  // subnormal
    }
    return xs;
}

}  // namespace vmtest
