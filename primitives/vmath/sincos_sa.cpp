// SSE2 sine and cosine: the 53-bit class (512-entry table, exact reduction of large or
// non-finite blocks) and the 26-bit class (reduction by the nearest multiple of pi, one odd
// polynomial of degree 9, a per-element routine for the lanes out of its range).
//
// Both work on blocks of four elements (two vectors of two) from index 0 while four remain,
// then on the last zero to three elements one at a time with the same arithmetic. A block
// is read completely before any of it is written, so source and destination may coincide.
#include <emmintrin.h>

#include "primitives/vmath/sincos_element.h"
#include "primitives/vmath/sincos_turns.h"

namespace {

// 26-bit class.
constexpr double kVmSinLimit = vmFromBits(0x4170000000000000);  // 2^24, largest |x|
constexpr double kVmCosLimit = vmFromBits(0x4160000000000000);  // 2^23, largest |x + pi/2|
constexpr double kVmInvPi = vmFromBits(0x3FD45F306DC9C883);
constexpr double kVmHalfPi = vmFromBits(0x3FF921FB54442D18);
constexpr double kVmPi1 = vmFromBits(0x400921FB40000000);  // pi, leading bits
constexpr double kVmPi2 = vmFromBits(0x3E84442D00000000);  // next bits
constexpr double kVmPi3 = vmFromBits(0x3D08469898CC5170);  // rest
constexpr double kVmE3 = vmFromBits(0xBFC55554BC836587);
constexpr double kVmE5 = vmFromBits(0x3F8110ED3804CA96);
constexpr double kVmE7 = vmFromBits(0xBF29F6FFEEA73463);
constexpr double kVmE9 = vmFromBits(0x3EC5DBDF0E4C7DEE);

// A group is a block of four lanes or one element (count 1) in lane 0 of a block whose
// other lanes are zero; either way it goes through the same vector arithmetic.
struct VmGroup {
    __m128d x[2];
    int count;
};

inline VmGroup vmLoadGroup(const double* src, int count) {
    if (count == 4) return {{_mm_loadu_pd(src), _mm_loadu_pd(src + 2)}, 4};
    return {{_mm_load_sd(src), _mm_setzero_pd()}, 1};
}

inline void vmStoreGroup(double* dst, const __m128d y[2], int count) {
    if (count == 4) {
        _mm_storeu_pd(dst, y[0]);
        _mm_storeu_pd(dst + 2, y[1]);
    } else {
        _mm_store_sd(dst, y[0]);
    }
}

inline __m128d vmAbs(__m128d x) {
    return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(~kVmSignBit)));
}
inline __m128d vmSignOf(__m128d x) {
    return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(kVmSignBit)));
}

// 53-bit class. The sine reduces |x| and gives the result the sign of x; the cosine reduces
// x with its sign (the cosine table is mirror-symmetric).
template <bool kCosine>
void a53Group(const double* src, double* dst, int32_t base, int count, VmSpecials& specials) {
    const VmGroup g = vmLoadGroup(src + base, count);
    const __m128d limit = _mm_set1_pd(kVmTableLimit);
    __m128d v[2];
    for (int p = 0; p < 2; ++p) v[p] = kCosine ? g.x[p] : vmAbs(g.x[p]);
    // A NaN fails the comparison, so a non-finite lane always takes the exact reduction.
    const int inTable = _mm_movemask_pd(_mm_cmple_pd(vmAbs(g.x[0]), limit)) &
                        _mm_movemask_pd(_mm_cmple_pd(vmAbs(g.x[1]), limit));
    const bool large = inTable != 3;

    __m128d r[2], rlo[2];
    int32_t j[4];
    if (!large) {
        vmReduceTable(v[0], &r[0], &rlo[0], &j[0], &j[1]);
        vmReduceTable(v[1], &r[1], &rlo[1], &j[2], &j[3]);
    } else {
        double lanes[4], rs[4], rlos[4];
        _mm_storeu_pd(lanes, v[0]);
        _mm_storeu_pd(lanes + 2, v[1]);
        for (int l = 0; l < 4; ++l) {
            const VmTurnArg a = vmReduceTurns(lanes[l], kCosine);
            j[l] = a.j;
            rs[l] = a.r;
            rlos[l] = a.rlo;
        }
        for (int p = 0; p < 2; ++p) {
            r[p] = _mm_loadu_pd(rs + 2 * p);
            rlo[p] = _mm_loadu_pd(rlos + 2 * p);
        }
    }
    const double(*table)[4] = kCosine ? own_vsp_VmCosTab512 : own_vsp_VmSinTab512;
    __m128d y[2];
    for (int p = 0; p < 2; ++p) {
        y[p] = vmEvaluateTurns(r[p], rlo[p], j[2 * p], j[2 * p + 1], table);
        if (!kCosine) y[p] = _mm_xor_pd(y[p], vmSignOf(g.x[p]));
    }
    if (large) {
        double xs[4], ys[4];
        for (int p = 0; p < 2; ++p) {
            _mm_storeu_pd(xs + 2 * p, g.x[p]);
            _mm_storeu_pd(ys + 2 * p, y[p]);
        }
        for (int l = 0; l < count; ++l) {
            if (vmExponentField(xs[l]) != 0x7FF) continue;
            if ((vmBits(xs[l]) & ~kVmSignBit) == kVmExponentField) {
                ys[l] = specials.report(base + l, xs[l] * 0.0, vspStatusOutOfDomain);
            } else {
                ys[l] = xs[l] * xs[l];
            }
        }
        for (int p = 0; p < 2; ++p) y[p] = _mm_loadu_pd(ys + 2 * p);
    }
    vmStoreGroup(dst + base, y, count);
}

// 26-bit class. Lanes out of range (NaN included) are recomputed by the scalar routine.
template <bool kCosine>
void a26Group(const double* src, double* dst, int32_t base, int count, VmSpecials& specials) {
    const VmGroup g = vmLoadGroup(src + base, count);
    const __m128d shifter = _mm_set1_pd(kVmShifter);
    int inRange = 0;
    __m128d y[2];
    for (int p = 0; p < 2; ++p) {
        const __m128d x = g.x[p];
        __m128d t, r;
        if (!kCosine) {
            const __m128d a = vmAbs(x);
            inRange |= _mm_movemask_pd(_mm_cmple_pd(a, _mm_set1_pd(kVmSinLimit))) << (2 * p);
            t = _mm_add_pd(_mm_mul_pd(a, _mm_set1_pd(kVmInvPi)), shifter);
            const __m128d N = _mm_sub_pd(t, shifter);
            r = _mm_sub_pd(a, _mm_mul_pd(N, _mm_set1_pd(kVmPi1)));
            r = _mm_sub_pd(r, _mm_mul_pd(N, _mm_set1_pd(kVmPi2)));
            r = _mm_sub_pd(r, _mm_mul_pd(N, _mm_set1_pd(kVmPi3)));
        } else {
            // cos x = sin(x + pi/2): N' = N - 1/2 is applied to x itself, so that the
            // rounding of x + pi/2 stays out of r.
            const __m128d h = _mm_add_pd(x, _mm_set1_pd(kVmHalfPi));
            inRange |= _mm_movemask_pd(_mm_cmple_pd(vmAbs(h), _mm_set1_pd(kVmCosLimit))) << (2 * p);
            t = _mm_add_pd(_mm_mul_pd(h, _mm_set1_pd(kVmInvPi)), shifter);
            const __m128d N = _mm_sub_pd(_mm_sub_pd(t, shifter), _mm_set1_pd(0.5));
            r = _mm_sub_pd(x, _mm_mul_pd(N, _mm_set1_pd(kVmPi1)));
            r = _mm_sub_pd(r, _mm_mul_pd(N, _mm_set1_pd(kVmPi2)));
            r = _mm_sub_pd(r, _mm_mul_pd(N, _mm_set1_pd(kVmPi3)));
        }
        const __m128d u = _mm_mul_pd(r, r);
        // The parity of N is the lowest bit of t's pattern; an odd N turns the sign.
        const __m128d odd = _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(t), 63));
        __m128d poly = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kVmE9), u), _mm_set1_pd(kVmE7));
        poly = _mm_add_pd(_mm_mul_pd(poly, u), _mm_set1_pd(kVmE5));
        poly = _mm_add_pd(_mm_mul_pd(poly, u), _mm_set1_pd(kVmE3));
        poly = _mm_mul_pd(poly, u);
        if (!kCosine) {
            const __m128d v = _mm_xor_pd(r, odd);
            y[p] = _mm_xor_pd(_mm_add_pd(_mm_mul_pd(poly, v), v), vmSignOf(x));
        } else {
            y[p] = _mm_xor_pd(_mm_add_pd(_mm_mul_pd(poly, r), r), odd);
        }
    }
    const int flagged = ~inRange & ((1 << count) - 1);
    if (flagged != 0) {
        double xs[4], ys[4];
        for (int p = 0; p < 2; ++p) {
            _mm_storeu_pd(xs + 2 * p, g.x[p]);
            _mm_storeu_pd(ys + 2 * p, y[p]);
        }
        for (int l = 0; l < count; ++l) {
            if (!(flagged & (1 << l))) continue;
            const VspStatus status =
                kCosine ? sa_ownVmCosScalar(&xs[l], &ys[l]) : sa_ownVmSinScalar(&xs[l], &ys[l]);
            if (status != vspStatusOk) ys[l] = specials.report(base + l, ys[l], status);
        }
        for (int p = 0; p < 2; ++p) y[p] = _mm_loadu_pd(ys + 2 * p);
    }
    vmStoreGroup(dst + base, y, count);
}

template <void (*Group)(const double*, double*, int32_t, int, VmSpecials&)>
VspStatus blockKernel(const double* src, double* dst, int32_t len) {
    return vmRunKernel<VmEnvironment::kSse>(src, dst, len, "", [&](VmSpecials& specials) {
        int32_t i = 0;
        for (; len - i >= 4; i += 4) Group(src, dst, i, 4, specials);
        for (; i < len; ++i) Group(src, dst, i, 1, specials);
    });
}

}  // namespace

extern "C" {

VspStatus sa_ownVmSin_A53(const double* src, double* dst, int32_t len) {
    return blockKernel<a53Group<false>>(src, dst, len);
}

VspStatus sa_ownVmCos_A53(const double* src, double* dst, int32_t len) {
    return blockKernel<a53Group<true>>(src, dst, len);
}

VspStatus sa_ownVmSin_A26(const double* src, double* dst, int32_t len) {
    return blockKernel<a26Group<false>>(src, dst, len);
}

VspStatus sa_ownVmCos_A26(const double* src, double* dst, int32_t len) {
    return blockKernel<a26Group<true>>(src, dst, len);
}

VspStatus sa_ownVmSinScalar(const double* x, double* y) {
    VspStatus status = vspStatusOk;
    *y = vmSinCosElement<VmSumForm::kScalar>(*x, false, &status);
    return status;
}

VspStatus sa_ownVmCosScalar(const double* x, double* y) {
    VspStatus status = vspStatusOk;
    *y = vmSinCosElement<VmSumForm::kScalar>(*x, true, &status);
    return status;
}

}  // extern "C"
