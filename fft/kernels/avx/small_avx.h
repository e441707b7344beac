// Straight-line transforms of 4, 8, 16 and 32 points for the va and vb columns of the
// small-kernel table. Orders 3..5 (N = 8, 16, 32, R = N/4): a radix-4 step at stride R on
// registers of two complex values, an exchange of 128-bit halves, twiddles, and an R-point
// transform per residue k = 0..3. Every kernel reads all of its input before it writes, so
// src may be dst. Internal linkage: included by variant units only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "fft/kernels/avx/avx_ops.h"
#include "fft/kernels/avx/stored_trig.h"
#include "primitives/vsp_types.h"

namespace {

// cos(e*pi/16), e = 0..8, as stored: sin(pi/16) = cos(7*pi/16) is one unit in the last
// place below the nearest double; exact values are exact (1.0, +0.0).
constexpr double kSmallCos[9] = {1.0,
                                 0.9807852804032304,
                                 0.9238795325112867,
                                 0.8314696123025452,
                                 0.7071067811865476,
                                 0.5555702330196022,
                                 0.3826834323650898,
                                 0.19509032201612825,
                                 0.0};

constexpr double smallCos(int e) { return avxStoredCos(kSmallCos, 8, e); }
constexpr double smallSin(int e) { return avxStoredSin(kSmallCos, 8, e); }

// The (P, Q) pair of a register whose two values take W_N^m0 and W_N^m1:
// P = (cos, cos, cos, cos), Q = (sin, -sin, sin, -sin) per value.
struct SmallTwiddle {
    alignas(32) double p[4];
    alignas(32) double q[4];
};
constexpr SmallTwiddle smallTwiddle(int n, int m0, int m1) {
    const int e0 = m0 * 32 / n, e1 = m1 * 32 / n;
    return {
        {smallCos(e0), smallCos(e0), smallCos(e1), smallCos(e1)},
        {smallSin(e0), avxNegKeepZero(smallSin(e0)), smallSin(e1), avxNegKeepZero(smallSin(e1))}};
}

// Where the twiddles go. Orders 3 and 4 multiply after the exchange of halves, where a
// register holds (A[r][k], A[r][k+1]); order 5 multiplies before it, where a register holds
// (A[2j][k], A[2j+1][k]): 2 and 12 products instead of 3 and 14. Order 4 needs 6 either way.
template <int kOrder>
struct SmallPlan {
    static constexpr int kN = 1 << kOrder;
    static constexpr int kR = kN / 4;
    static constexpr bool kBeforeExchange = kOrder == 5;
    // Before: [j][k-1] for k = 1..3 (rows 2j, 2j+1). After: [r-1][h] for h = 0, 1 (columns
    // 2h, 2h+1).
    SmallTwiddle before[kR / 2][3];
    SmallTwiddle after[kR - 1][2];
};
template <int kOrder>
constexpr SmallPlan<kOrder> smallPlan() {
    using P = SmallPlan<kOrder>;
    P plan{};
    for (int j = 0; j < P::kR / 2; ++j)
        for (int k = 1; k < 4; ++k)
            plan.before[j][k - 1] = smallTwiddle(P::kN, 2 * j * k, (2 * j + 1) * k);
    for (int r = 1; r < P::kR; ++r)
        for (int h = 0; h < 2; ++h)
            plan.after[r - 1][h] = smallTwiddle(P::kN, r * 2 * h, r * (2 * h + 1));
    return plan;
}
template <int kOrder>
inline constexpr SmallPlan<kOrder> kSmallPlan = smallPlan<kOrder>();

template <bool kFused>
inline __m256d smallApply(__m256d v, const SmallTwiddle& t) {
    return avxTwiddle<kFused>(v, _mm256_load_pd(t.p), _mm256_load_pd(t.q));
}

// ---- orders 0, 1, 2 (both columns compute them alike) ------------------------------------

inline void smallOrder0(const Vsp64fc* src, Vsp64fc* dst) {
    // A 16-byte move: both doubles bit for bit, NaN payloads included.
    _mm_storeu_pd(&dst->re, _mm_loadu_pd(&src->re));
}
inline void smallOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    dst->re = src->re * f;
    dst->im = src->im * f;
}

template <bool kScaled>
inline void smallOrder1(const Vsp64fc* src, Vsp64fc* dst, double f) {
    const double r0 = src[0].re, i0 = src[0].im, r1 = src[1].re, i1 = src[1].im;
    double s[4] = {r0 + r1, i0 + i1, r0 - r1, i0 - i1};
    if constexpr (kScaled)
        for (double& v : s) v *= f;
    dst[0] = {s[0], s[1]};
    dst[1] = {s[2], s[3]};
}

// One complex value per 128-bit register; the scaled form multiplies each result just
// before it is stored.
template <bool kScaled>
inline void smallOrder2(const Vsp64fc* src, Vsp64fc* dst, double f) {
    const double* s = &src->re;
    const __m128d x0 = _mm_loadu_pd(s), x1 = _mm_loadu_pd(s + 2);
    const __m128d x2 = _mm_loadu_pd(s + 4), x3 = _mm_loadu_pd(s + 6);
    const __m128d a = _mm_add_pd(x0, x2), d = _mm_sub_pd(x0, x2);
    const __m128d t = _mm_add_pd(x1, x3), u = avxMulNegI(_mm_sub_pd(x1, x3));
    __m128d y[4] = {_mm_add_pd(a, t), _mm_add_pd(d, u), _mm_sub_pd(a, t), _mm_sub_pd(d, u)};
    if constexpr (kScaled) {
        const __m128d ff = _mm_set1_pd(f);
        for (__m128d& v : y) v = _mm_mul_pd(v, ff);
    }
    double* o = &dst->re;
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) _mm_storeu_pd(o + 2 * k, y[k]);
}

// ---- orders 3, 4, 5 ----------------------------------------------------------------------

enum class SmallScale { kNone, kInput, kFusedInput };

// kScale: kNone; kInput (va) multiplies every input by f as it is loaded; kFusedInput (vb)
// multiplies the upper half of the input by f as it is loaded and fuses the lower half's
// factor into the first sums and differences of the radix-4 step.
template <int kOrder, bool kFused, SmallScale kScale, bool kWhole>
inline void smallBody(const double* src, double* dst, double f) {
    using P = SmallPlan<kOrder>;
    constexpr int kR = P::kR;
    constexpr int kVectors = P::kN / 2;
    const SmallPlan<kOrder>& plan = kSmallPlan<kOrder>;
    const __m256d ff = _mm256_set1_pd(f);

    __m256d x[kVectors];
#pragma GCC unroll 16
    for (int j = 0; j < kVectors; ++j) {
        x[j] = avxLoad32<kWhole>(src + 4 * j);
        if constexpr (kScale == SmallScale::kInput) x[j] = _mm256_mul_pd(x[j], ff);
        if constexpr (kScale == SmallScale::kFusedInput)
            if (j >= kVectors / 2) x[j] = _mm256_mul_pd(x[j], ff);
    }

    // Radix-4 step: a[j][k] = (A[2j][k], A[2j+1][k]) from the registers j, j + R/2, j + R,
    // j + 3R/2, that is the points r, r + R, r + 2R, r + 3R for r = 2j, 2j + 1.
    __m256d a[kR / 2][4];
#pragma GCC unroll 8
    for (int j = 0; j < kR / 2; ++j) {
        const __m256d x0 = x[j], x1 = x[j + kR / 2], x2 = x[j + kR], x3 = x[j + 3 * kR / 2];
        if constexpr (kScale == SmallScale::kFusedInput) {
            avxButterfly4Sums(_mm256_fmadd_pd(ff, x0, x2), _mm256_fmsub_pd(ff, x0, x2),
                              _mm256_fmadd_pd(ff, x1, x3), _mm256_fmsub_pd(ff, x1, x3), a[j]);
        } else {
            avxButterfly4(x0, x1, x2, x3, a[j]);
        }
        if constexpr (P::kBeforeExchange) {
#pragma GCC unroll 8
            for (int k = 1; k < 4; ++k)
                a[j][k] = smallApply<kFused>(a[j][k], plan.before[j][k - 1]);
        }
    }

    // Exchange of halves: b[r][h] = (A[r][2h], A[r][2h+1]).
    __m256d b[kR][2];
#pragma GCC unroll 8
    for (int j = 0; j < kR / 2; ++j) {
#pragma GCC unroll 8
        for (int h = 0; h < 2; ++h) {
            b[2 * j][h] = _mm256_permute2f128_pd(a[j][2 * h], a[j][2 * h + 1], 0x20);
            b[2 * j + 1][h] = _mm256_permute2f128_pd(a[j][2 * h], a[j][2 * h + 1], 0x31);
        }
    }
    if constexpr (!P::kBeforeExchange) {
#pragma GCC unroll 8
        for (int r = 1; r < kR; ++r) {
#pragma GCC unroll 8
            for (int h = 0; h < 2; ++h) b[r][h] = smallApply<kFused>(b[r][h], plan.after[r - 1][h]);
        }
    }

    // R-point transforms over r for the columns 2h, 2h + 1; output X[2h + 4q] is register
    // h + 2q.
    __m256d y[kVectors];
#pragma GCC unroll 8
    for (int h = 0; h < 2; ++h) {
        if constexpr (kR == 2) {
            y[h] = _mm256_add_pd(b[0][h], b[1][h]);
            y[h + 2] = _mm256_sub_pd(b[0][h], b[1][h]);
        } else if constexpr (kR == 4) {
            __m256d o[4];
            avxButterfly4(b[0][h], b[1][h], b[2][h], b[3][h], o);
#pragma GCC unroll 8
            for (int q = 0; q < 4; ++q) y[h + 2 * q] = o[q];
        } else {
            __m256d hs[4], g[4];
#pragma GCC unroll 8
            for (int r = 0; r < 4; ++r) {
                hs[r] = _mm256_add_pd(b[r][h], b[r + 4][h]);
                g[r] = _mm256_sub_pd(b[r][h], b[r + 4][h]);
            }
            __m256d o[4];
            avxButterfly4(hs[0], hs[1], hs[2], hs[3], o);
#pragma GCC unroll 8
            for (int q = 0; q < 4; ++q) y[h + 4 * q] = o[q];  // X[k + 8q]
            // Odd q: p = c*g1 rounded; va rounds c*g3 too, vb fuses it into p -/+ c*g3.
            const __m256d c = avxCosPi4();
            const __m256d p = _mm256_mul_pd(c, g[1]);
            __m256d pmq, ppq;
            if constexpr (kFused) {
                pmq = _mm256_fnmadd_pd(c, g[3], p);
                ppq = _mm256_fmadd_pd(c, g[3], p);
            } else {
                const __m256d q = _mm256_mul_pd(c, g[3]);
                pmq = _mm256_sub_pd(p, q);
                ppq = _mm256_add_pd(p, q);
            }
            const __m256d e1 = _mm256_add_pd(g[0], pmq), e2 = _mm256_sub_pd(g[0], pmq);
            const __m256d o1 = avxMulNegI(_mm256_add_pd(g[2], ppq));
            const __m256d o2 = avxMulNegI(_mm256_sub_pd(g[2], ppq));
            y[h + 2] = _mm256_add_pd(e1, o1);   // X[k + 4]
            y[h + 14] = _mm256_sub_pd(e1, o1);  // X[k + 28]
            y[h + 6] = _mm256_sub_pd(e2, o2);   // X[k + 12]
            y[h + 10] = _mm256_add_pd(e2, o2);  // X[k + 20]
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < kVectors; ++j) avxStore32<kWhole>(dst + 4 * j, y[j]);
}

// Whole 32-byte moves when both arrays are 32-byte aligned, 16-byte halves otherwise; the
// arithmetic is the same.
template <int kOrder, bool kFused, SmallScale kScale>
inline void smallKernel(const Vsp64fc* src, Vsp64fc* dst, double f) {
    const double* s = &src->re;
    double* d = &dst->re;
    if (((reinterpret_cast<uintptr_t>(s) | reinterpret_cast<uintptr_t>(d)) & 31) == 0)
        smallBody<kOrder, kFused, kScale, true>(s, d, f);
    else
        smallBody<kOrder, kFused, kScale, false>(s, d, f);
}

}  // namespace
