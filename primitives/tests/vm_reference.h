// Exact references for the vector-mathematics tests, from MPFR, and the argument corpus
// they share.
#pragma once

#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "primitives/tests/element_check.h"
#include "primitives/vmath/vm_kernels.h"
#include "testsupport/ulp.h"

namespace vmtest {

// sin x or cos x correctly rounded to long double (64 significant bits), for any double.
inline long double exactSinCos(double x, bool cosine) {
    mpfr_t a, r;
    mpfr_init2(a, 64);
    mpfr_init2(r, 64);
    mpfr_set_d(a, x, MPFR_RNDN);
    if (cosine) {
        mpfr_cos(r, a, MPFR_RNDN);
    } else {
        mpfr_sin(r, a, MPFR_RNDN);
    }
    const long double v = mpfr_get_ld(r, MPFR_RNDN);
    mpfr_clear(a);
    mpfr_clear(r);
    return v;
}

// The double nearest k*pi/2: the arguments whose sine or cosine comes closest to zero, where
// any error of the reduction shows most.
inline double nearestToHalfPiMultiple(int64_t k) {
    mpfr_t t;
    mpfr_init2(t, 320);
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_mul_si(t, t, static_cast<long>(k), MPFR_RNDN);
    mpfr_div_2ui(t, t, 1, MPFR_RNDN);
    const double x = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return x;
}

// The accuracy classes of the sine and cosine kernels and the bound each is held to:
//  - k53: the portable kernels and the table kernels, within 1 ulp;
//  - kPolynomial: the slot-0 polynomial kernels (one degree-15 polynomial over a reduced
//    argument of up to pi/2 in plain double arithmetic), within 4 ulp;
//  - k26: the short kernels, within 2^-27 absolute (their degree-9 polynomial is fitted to
//    about that).
enum class SinCosClass { k53, kPolynomial, k26 };

inline constexpr double kShortClassBound = 0x1p-27;

// The error the class bound applies to: absolute for k26, in ulp of the exact value else.
inline double classError(SinCosClass c, double y, long double exact) {
    if (c == SinCosClass::k26)
        return static_cast<double>(std::fabs(static_cast<long double>(y) - exact));
    return testsupport::ulpError(y, exact);
}

inline double classBound(SinCosClass c) {
    switch (c) {
        case SinCosClass::k53: return 1.0;
        case SinCosClass::kPolynomial: return 4.0;
        case SinCosClass::k26: return kShortClassBound;
    }
    return 0.0;
}

// Every sine and cosine kernel with its class and the processor variant whose instructions
// it needs (tests skip the kernels of variants this machine cannot run).
struct SinCosKernel {
    const char* name;
    VspVmKernel fn;
    bool cosine;
    SinCosClass cls;
    int variant;
};

inline const SinCosKernel kSinCosKernels[] = {
    {"pt_ownVmSin", pt_ownVmSin, false, SinCosClass::k53, kVspVariantPt},
    {"pt_ownVmCos", pt_ownVmCos, true, SinCosClass::k53, kVspVariantPt},
    {"sa_ownVmSin_A53", sa_ownVmSin_A53, false, SinCosClass::k53, kVspVariantSa},
    {"sa_ownVmCos_A53", sa_ownVmCos_A53, true, SinCosClass::k53, kVspVariantSa},
    {"sa_ownVmSin_A26", sa_ownVmSin_A26, false, SinCosClass::k26, kVspVariantSa},
    {"sa_ownVmCos_A26", sa_ownVmCos_A26, true, SinCosClass::k26, kVspVariantSa},
    {"sb_ownVmSin_Slot0", sb_ownVmSin_Slot0, false, SinCosClass::kPolynomial, kVspVariantSb},
    {"sb_ownVmCos_Slot0", sb_ownVmCos_Slot0, true, SinCosClass::kPolynomial, kVspVariantSb},
    {"sb_ownVmSin_A53", sb_ownVmSin_A53, false, SinCosClass::k53, kVspVariantSb},
    {"sb_ownVmCos_A53", sb_ownVmCos_A53, true, SinCosClass::k53, kVspVariantSb},
    {"sb_ownVmSin_A26", sb_ownVmSin_A26, false, SinCosClass::k26, kVspVariantSb},
    {"sb_ownVmCos_A26", sb_ownVmCos_A26, true, SinCosClass::k26, kVspVariantSb},
    {"sc_ownVmCos_A26", sc_ownVmCos_A26, true, SinCosClass::k26, kVspVariantSc},
    {"va_ownVmSin_Slot0", va_ownVmSin_Slot0, false, SinCosClass::kPolynomial, kVspVariantVa},
    {"va_ownVmCos_Slot0", va_ownVmCos_Slot0, true, SinCosClass::kPolynomial, kVspVariantVa},
    {"va_ownVmSin_A53", va_ownVmSin_A53, false, SinCosClass::k53, kVspVariantVa},
    {"va_ownVmCos_A53", va_ownVmCos_A53, true, SinCosClass::k53, kVspVariantVa},
    {"va_ownVmSin_A26", va_ownVmSin_A26, false, SinCosClass::k26, kVspVariantVa},
    {"va_ownVmCos_A26", va_ownVmCos_A26, true, SinCosClass::k26, kVspVariantVa},
    {"vb_ownVmSin_Slot0", vb_ownVmSin_Slot0, false, SinCosClass::kPolynomial, kVspVariantVb},
    {"vb_ownVmCos_Slot0", vb_ownVmCos_Slot0, true, SinCosClass::kPolynomial, kVspVariantVb},
    {"vb_ownVmSin_A53", vb_ownVmSin_A53, false, SinCosClass::k53, kVspVariantVb},
    {"vb_ownVmCos_A53", vb_ownVmCos_A53, true, SinCosClass::k53, kVspVariantVb},
    {"vb_ownVmSin_A26", vb_ownVmSin_A26, false, SinCosClass::k26, kVspVariantVb},
    {"vb_ownVmCos_A26", vb_ownVmCos_A26, true, SinCosClass::k26, kVspVariantVb},
};

using elementcheck::bitsOf;
using elementcheck::fromBits;

// Finite arguments of every size with their path boundaries, both signs: the doubles
// nearest every multiple of pi/2 up to `dense` and every `stride`-th beyond it up to 2^18,
// and `randomCount` random arguments of each kind.
inline std::vector<double> finiteCorpus(int64_t dense, int64_t stride, int randomCount) {
    std::vector<double> xs;
    auto both = [&xs](double x) {
        xs.push_back(x);
        xs.push_back(-x);
    };
    auto around = [&both](double x) {
        both(std::nextafter(x, 0.0));
        both(x);
        if (x < DBL_MAX) both(std::nextafter(x, INFINITY));
    };
    both(0.0);
    for (double x : {fromBits(1),
                     fromBits(0x000FFFFFFFFFFFFF),
                     DBL_MIN,
                     std::ldexp(1.0, -300),
                     std::ldexp(1.0, -252),
                     std::ldexp(1.0, -20),
                     std::ldexp(1.0, 17),
                     std::ldexp(1.0, 22) * std::numbers::pi / 256,
                     65536.0,
                     65568.0,
                     std::ldexp(1.0, 23),
                     std::ldexp(1.0, 24),
                     std::ldexp(1.0, 30),
                     1e22,
                     std::ldexp(1.0, 1023),
                     DBL_MAX,
                     0.5,
                     1.0,
                     3.0,
                     1000.0,
                     2.5}) {
        around(x);
    }
    const int64_t last = static_cast<int64_t>(std::ldexp(1.0, 18) / (std::numbers::pi / 2));
    for (int64_t k = 1; k <= last; k += (k < dense ? 1 : stride)) {
        around(nearestToHalfPiMultiple(k));
    }

    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> exponent(-40.0, 1023.0), unit(-1.0, 1.0),
        table(-70000.0, 70000.0), window(65500.0, 65600.0);
    for (int i = 0; i < randomCount; ++i) {
        xs.push_back(std::copysign(std::exp2(exponent(gen)), unit(gen)));
        xs.push_back(table(gen));
        both(window(gen));
        xs.push_back(unit(gen) * 8.0);
    }
    return xs;
}

}  // namespace vmtest
