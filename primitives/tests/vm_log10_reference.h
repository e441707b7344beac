// What the decimal-logarithm tests share: the kernels with their accuracy class, the exact
// reference from MPFR and the argument corpus.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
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

// What a kernel's accuracy class lets it miss the exact value by: `ulps` units in the last
// place, or, for the 26-bit class (ulps 0), `abs` absolute and `rel` relative at once.
struct Log10Bound {
    double ulps;
    double abs;
    double rel;
};

// The 53-bit class: 1 ulp.
inline constexpr Log10Bound kLog10Bound53{1.0, 0.0, 0.0};
// The slot-0 kernels add a rounded table value to a polynomial that may cancel half of it
// (within about 2^-10 of 1), so the table's half ulp can count as a whole one of the result:
// 3 ulp with the polynomial's and the sum's roundings (2.01 measured).
inline constexpr Log10Bound kLog10BoundSlot0{3.0, 0.0, 0.0};
// The SSE2 26-bit kernel drops the cubic term of log10(1 + v), |v| <= 2^-9: up to 2^-29.8
// absolute, and v^2/3 < 2^-19.5 relative where the result is small.
inline constexpr Log10Bound kLog10BoundTable257{0.0, 0x1p-29, 0x1p-19};
// The AVX2 26-bit kernel drops the quartic term of log10(1 + z), |z| <= 0.00134 for any
// estimate within the reciprocal's error bound: up to 2^-41.4 absolute (plus the rounding of
// results up to 324), and z^3/4 < 2^-30.6 relative.
inline constexpr Log10Bound kLog10BoundReciprocal26{0.0, 0x1p-39, 0x1p-29};

struct Log10Kernel {
    const char* name;
    VspVmKernel fn;
    int variant;  // the processor variant whose instructions it uses
    Log10Bound bound;
    Log10Family family;
    const char* hookName;
};

inline const Log10Kernel kLog10Kernels[] = {
    {"pt_ownVmLog10", pt_ownVmLog10, kVspVariantPt, kLog10Bound53, Log10Family::kPortable,
     "vdLog10"},
    {"sa_ownVmLog10_A26", sa_ownVmLog10_A26, kVspVariantSa, kLog10BoundTable257,
     Log10Family::kTable257, "vdLog10"},
    {"sa_ownVmLog10_A53", sa_ownVmLog10_A53, kVspVariantSa, kLog10Bound53, Log10Family::kTable513,
     ""},
    {"sb_ownVmLog10_Slot0", sb_ownVmLog10_Slot0, kVspVariantSb, kLog10BoundSlot0,
     Log10Family::kReciprocal, ""},
    {"sc_ownVmLog10_Slot0", sc_ownVmLog10_Slot0, kVspVariantSc, kLog10BoundSlot0,
     Log10Family::kReciprocal, ""},
    {"va_ownVmLog10_Slot0", va_ownVmLog10_Slot0, kVspVariantVa, kLog10BoundSlot0,
     Log10Family::kReciprocal, ""},
    {"va_ownVmLog10_A53", va_ownVmLog10_A53, kVspVariantVa, kLog10Bound53, Log10Family::kHiLo, ""},
    {"vb_ownVmLog10_Slot0", vb_ownVmLog10_Slot0, kVspVariantVb, kLog10BoundSlot0,
     Log10Family::kReciprocal, ""},
    {"vb_ownVmLog10_A53", vb_ownVmLog10_A53, kVspVariantVb, kLog10Bound53, Log10Family::kHiLo, ""},
    {"vb_ownVmLog10_A26", vb_ownVmLog10_A26, kVspVariantVb, kLog10BoundReciprocal26,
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

// The error of y against the exact value as a multiple of the bound (the larger of the two
// for the 26-bit class): at most 1 passes.
inline double log10ErrorRatio(const Log10Bound& bound, double y, long double exact) {
    if (bound.ulps > 0.0) return testsupport::ulpError(y, exact) / bound.ulps;
    const long double err = std::fabs(static_cast<long double>(y) - exact);
    if (exact == 0.0L) return err == 0.0L ? 0.0 : INFINITY;
    return static_cast<double>(std::max(err / bound.abs, err / (bound.rel * std::fabs(exact))));
}

// The errors of a kernel's results over a set of arguments, with the worst case.
struct Log10Errors {
    double ratio = 0.0;  // the largest error as a multiple of the bound
    double ulps = 0.0;
    double absolute = 0.0;
    double at = 1.0;      // the argument of the largest ratio
    double result = 0.0;  // and the kernel's result there
};

inline Log10Errors log10Errors(const Log10Bound& bound, const std::vector<double>& x,
                               const std::vector<double>& y,
                               const std::vector<long double>& exact) {
    Log10Errors e;
    for (size_t i = 0; i < x.size(); ++i) {
        const double ratio = log10ErrorRatio(bound, y[i], exact[i]);
        if (ratio > e.ratio) {
            e.ratio = ratio;
            e.at = x[i];
            e.result = y[i];
        }
        e.ulps = std::max(e.ulps, testsupport::ulpError(y[i], exact[i]));
        e.absolute = std::max(e.absolute, static_cast<double>(std::fabs(y[i] - exact[i])));
    }
    return e;
}

inline std::ostream& operator<<(std::ostream& out, const Log10Errors& e) {
    const std::streamsize precision = out.precision();
    out << "largest error " << e.ulps << " ulp, " << e.absolute << " absolute (" << e.ratio
        << " of the bound, at " << std::setprecision(17) << e.at << ": " << e.result << ")";
    out.precision(precision);
    return out;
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
