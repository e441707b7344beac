// The packed small-order kernels of sa, sb and sc (orders 2 to 5): straight-line decimation in
// frequency with one complex value per register. Every variant runs exactly these operations,
// so their results agree bit for bit; a scaled kernel multiplies each finished output by the
// factor, so its result is the unscaled one times the factor, bit for bit. All inputs are
// loaded before the first store, which makes every kernel safe in place. Internal linkage:
// included by variant units.
#pragma once

#include <emmintrin.h>

#include "fft/kernels/sse/sse_complex.h"
#include "primitives/vsp_types.h"

namespace {

// The double nearest each value, except kS16: sin(pi/16) is stored one unit in the last
// place below the nearest double, and the order-5 results follow that value.
constexpr double kSmallR = 0.7071067811865476;     // cos(pi/4)
constexpr double kSmallC8 = 0.9238795325112867;    // cos(pi/8)
constexpr double kSmallS8 = 0.3826834323650898;    // sin(pi/8)
constexpr double kSmallC16 = 0.9807852804032304;   // cos(pi/16)
constexpr double kSmallS16 = 0.19509032201612825;  // sin(pi/16), as stored
constexpr double kSmallC316 = 0.8314696123025452;  // cos(3pi/16)
constexpr double kSmallS316 = 0.5555702330196022;  // sin(3pi/16)

using Cx = __m128d;

inline Cx cxAdd(Cx a, Cx b) { return _mm_add_pd(a, b); }
inline Cx cxSub(Cx a, Cx b) { return _mm_sub_pd(a, b); }
inline Cx cxTimes(Cx z, double c) { return _mm_mul_pd(z, _mm_set1_pd(c)); }
// z*(c - i*s) as z*(c, c) + swap(z)*(s, -s): re = re*c + im*s, im = im*c - re*s.
inline Cx cxRotate(Cx z, double c, double s) {
    return _mm_add_pd(_mm_mul_pd(z, _mm_set1_pd(c)),
                      _mm_mul_pd(_mm_shuffle_pd(z, z, 1), _mm_set_pd(-s, s)));
}
// p - i*q and p + i*q.
inline Cx cxMinusIQ(Cx p, Cx q) { return _mm_add_pd(p, fftNegI(q)); }
inline Cx cxPlusIQ(Cx p, Cx q) { return _mm_sub_pd(p, fftNegI(q)); }

// 4-point transform: a = x0 + x2, b = x0 - x2, e = x1 + x3, d = -i(x1 - x3).
inline void smallB4(Cx x0, Cx x1, Cx x2, Cx x3, Cx* X) {
    const Cx a = cxAdd(x0, x2), b = cxSub(x0, x2);
    const Cx e = cxAdd(x1, x3), d = fftNegI(cxSub(x1, x3));
    X[0] = cxAdd(a, e);
    X[1] = cxAdd(b, d);
    X[2] = cxSub(a, e);
    X[3] = cxSub(b, d);
}

// 8-point transform: a radix-2 step over (n, n+4), the rotations of b1 and b3 by 45 degrees
// as real scalings by cos(pi/4), and two 4-point butterflies.
inline void smallE8(const Cx* y, Cx* Y) {
    const Cx a0 = cxAdd(y[0], y[4]), b0 = cxSub(y[0], y[4]);
    const Cx a1 = cxAdd(y[1], y[5]), b1 = cxSub(y[1], y[5]);
    const Cx a2 = cxAdd(y[6], y[2]), b2 = cxSub(y[6], y[2]);
    const Cx a3 = cxAdd(y[7], y[3]), b3 = cxSub(y[7], y[3]);
    const Cx s0 = cxAdd(a0, a2), s1 = cxSub(a0, a2);
    const Cx s2 = cxAdd(a3, a1), s3 = fftNegI(cxSub(a3, a1));
    const Cx p = cxTimes(b3, kSmallR), q = cxTimes(b1, kSmallR);
    const Cx u = cxAdd(p, q), v = cxSub(p, q);
    const Cx c0 = cxAdd(b0, u), c1 = cxSub(b0, u);
    const Cx w0 = fftNegI(cxAdd(b2, v)), w1 = fftNegI(cxSub(v, b2));
    Y[0] = cxAdd(s0, s2);
    Y[4] = cxSub(s0, s2);
    Y[2] = cxSub(s1, s3);
    Y[6] = cxAdd(s1, s3);
    Y[1] = cxSub(c0, w0);
    Y[7] = cxAdd(c0, w0);
    Y[3] = cxSub(c1, w1);
    Y[5] = cxAdd(c1, w1);
}

// 16 points: one radix-2 step, the 8-point transform of the sums, and the odd outputs
// straight from the differences with twenty real products.
inline void smallOrder4(const Cx* x, Cx* X) {
    Cx s[8], d[8], Y[8];
    for (int n = 0; n < 8; ++n) {
        s[n] = cxAdd(x[n], x[n + 8]);
        d[n] = cxSub(x[n], x[n + 8]);
    }
    smallE8(s, Y);
    for (int m = 0; m < 8; ++m) X[2 * m] = Y[m];
    const Cx g = cxTimes(d[2], kSmallR), h = cxTimes(d[6], kSmallR);
    const Cx t1 = cxSub(g, h), t2 = cxAdd(g, h);
    const Cx t3 = cxSub(cxTimes(d[1], kSmallC8), cxTimes(d[5], kSmallS8));
    const Cx t4 = cxSub(cxTimes(d[3], kSmallS8), cxTimes(d[7], kSmallC8));
    const Cx t5 = cxAdd(cxTimes(d[5], kSmallC8), cxTimes(d[1], kSmallS8));
    const Cx t6 = cxAdd(cxTimes(d[7], kSmallS8), cxTimes(d[3], kSmallC8));
    const Cx e0 = cxAdd(d[0], t1), e1 = cxSub(d[0], t1);
    const Cx f0 = cxAdd(d[4], t2), f1 = cxSub(t2, d[4]);
    const Cx t34 = cxAdd(t3, t4), t56 = cxSub(t5, t6), t43 = cxSub(t4, t3);
    const Cx t56s = cxAdd(t5, t6);
    const Cx p1 = cxAdd(e0, t34), q1 = cxAdd(f0, t56s);
    const Cx p7 = cxSub(e0, t34), q7 = cxSub(f0, t56s);
    const Cx p3 = cxAdd(e1, t56), q3 = cxSub(t43, f1);
    const Cx p5 = cxSub(e1, t56), q5 = cxAdd(f1, t43);
    X[1] = cxMinusIQ(p1, q1);
    X[15] = cxPlusIQ(p1, q1);
    X[7] = cxPlusIQ(p7, q7);
    X[9] = cxMinusIQ(p7, q7);
    X[3] = cxPlusIQ(p3, q3);
    X[13] = cxMinusIQ(p3, q3);
    X[5] = cxPlusIQ(p5, q5);
    X[11] = cxMinusIQ(p5, q5);
}

// 32 points: a radix-4 step with stride 8, the twiddles W32^(n*k) (cos, sin per product
// n*k), and four 8-point transforms.
inline void smallOrder5(const Cx* x, Cx* X) {
    struct Rot {
        double c, s;
    };
    // Index n*k; 0 and 8 are never looked up (no twiddle, and -i).
    static constexpr Rot kRot[22] = {
        {1, 0},
        {kSmallC16, kSmallS16},
        {kSmallC8, kSmallS8},
        {kSmallC316, kSmallS316},
        {kSmallR, kSmallR},
        {kSmallS316, kSmallC316},
        {kSmallS8, kSmallC8},
        {kSmallS16, kSmallC16},
        {0, 1},
        {-kSmallS16, kSmallC16},
        {-kSmallS8, kSmallC8},
        {0, 0},
        {-kSmallR, kSmallR},
        {0, 0},
        {-kSmallC8, kSmallS8},
        {-kSmallC16, kSmallS16},
        {0, 0},
        {0, 0},
        {-kSmallC8, -kSmallS8},
        {0, 0},
        {0, 0},
        {-kSmallS316, -kSmallC316},
    };
    Cx y[4][8];
    for (int n = 0; n < 8; ++n) {
        Cx z[4];
        smallB4(x[n], x[n + 8], x[n + 16], x[n + 24], z);
        y[0][n] = z[0];
        for (int k = 1; k < 4; ++k) {
            const int nk = n * k;
            if (nk == 0)
                y[k][n] = z[k];
            else if (nk == 8)
                y[k][n] = fftNegI(z[k]);
            else
                y[k][n] = cxRotate(z[k], kRot[nk].c, kRot[nk].s);
        }
    }
    for (int k = 0; k < 4; ++k) {
        Cx Y[8];
        smallE8(y[k], Y);
        for (int m = 0; m < 8; ++m) X[4 * m + k] = Y[m];
    }
}

template <int kOrder>
inline void smallTransform(const Cx* x, Cx* X) {
    if constexpr (kOrder == 2) smallB4(x[0], x[1], x[2], x[3], X);
    if constexpr (kOrder == 3) smallE8(x, X);
    if constexpr (kOrder == 4) smallOrder4(x, X);
    if constexpr (kOrder == 5) smallOrder5(x, X);
}

template <int kOrder, bool kAligned, bool kScaled>
inline void smallRun(const Vsp64fc* src, Vsp64fc* dst, __m128d factor) {
    constexpr int kN = 1 << kOrder;
    const double* s = reinterpret_cast<const double*>(src);
    double* d = reinterpret_cast<double*>(dst);
    Cx x[kN], X[kN];
#pragma GCC unroll 32
    for (int i = 0; i < kN; ++i) x[i] = fftLoad<kAligned>(s + 2 * i);
    smallTransform<kOrder>(x, X);
#pragma GCC unroll 32
    for (int i = 0; i < kN; ++i)
        fftStore<kAligned>(d + 2 * i, kScaled ? _mm_mul_pd(X[i], factor) : X[i]);
}

// `factor` holds normFactor in both halves (ignored unscaled).
template <int kOrder, bool kScaled>
inline void smallKernel(const Vsp64fc* src, Vsp64fc* dst, __m128d factor) {
    if (fftAligned16(src) && fftAligned16(dst))
        smallRun<kOrder, true, kScaled>(src, dst, factor);
    else
        smallRun<kOrder, false, kScaled>(src, dst, factor);
}

}  // namespace

// The eight kernels of one variant: <prefix>_ownFftFwdOrder2 .. 5 and their scaled forms,
// with BROADCAST(f) putting the factor into both halves of a register.
#define TOLVANE_FFT_SSE_SMALL_KERNELS(prefix, BROADCAST)                          \
    void prefix##_ownFftFwdOrder2(const Vsp64fc* s, Vsp64fc* d) {                 \
        smallKernel<2, false>(s, d, _mm_setzero_pd());                            \
    }                                                                             \
    void prefix##_ownFftFwdOrder3(const Vsp64fc* s, Vsp64fc* d) {                 \
        smallKernel<3, false>(s, d, _mm_setzero_pd());                            \
    }                                                                             \
    void prefix##_ownFftFwdOrder4(const Vsp64fc* s, Vsp64fc* d) {                 \
        smallKernel<4, false>(s, d, _mm_setzero_pd());                            \
    }                                                                             \
    void prefix##_ownFftFwdOrder5(const Vsp64fc* s, Vsp64fc* d) {                 \
        smallKernel<5, false>(s, d, _mm_setzero_pd());                            \
    }                                                                             \
    void prefix##_ownFftFwdOrder2Scaled(const Vsp64fc* s, Vsp64fc* d, double f) { \
        smallKernel<2, true>(s, d, BROADCAST(f));                                 \
    }                                                                             \
    void prefix##_ownFftFwdOrder3Scaled(const Vsp64fc* s, Vsp64fc* d, double f) { \
        smallKernel<3, true>(s, d, BROADCAST(f));                                 \
    }                                                                             \
    void prefix##_ownFftFwdOrder4Scaled(const Vsp64fc* s, Vsp64fc* d, double f) { \
        smallKernel<4, true>(s, d, BROADCAST(f));                                 \
    }                                                                             \
    void prefix##_ownFftFwdOrder5Scaled(const Vsp64fc* s, Vsp64fc* d, double f) { \
        smallKernel<5, true>(s, d, BROADCAST(f));                                 \
    }
