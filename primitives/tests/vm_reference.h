// Exact references for the vector-mathematics tests, from MPFR, and the argument corpus
// they share.
#pragma once

#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "primitives/vmath/vm_kernels.h"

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

// The kernels with their accuracy class: the 26-bit class is held to an absolute bound of
// 2^-27 (its degree-9 polynomial is fitted to about that), the 53-bit class to 1 ulp.
struct SinCosKernel {
    const char* name;
    VspVmKernel fn;
    bool cosine;
    bool shortClass;
};

inline constexpr double kShortClassBound = 0x1p-27;

inline const SinCosKernel kSinCosKernels[] = {
    {"pt_ownVmSin", pt_ownVmSin, false, false},
    {"pt_ownVmCos", pt_ownVmCos, true, false},
    {"sa_ownVmSin_A53", sa_ownVmSin_A53, false, false},
    {"sa_ownVmCos_A53", sa_ownVmCos_A53, true, false},
    {"sa_ownVmSin_A26", sa_ownVmSin_A26, false, true},
    {"sa_ownVmCos_A26", sa_ownVmCos_A26, true, true},
};

inline double fromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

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
