// Vector pieces shared by the va and vb transform kernels. Two register arrangements:
//  - interleaved: one 256-bit register holds two complex values (re, im, re, im), the
//    lower-addressed one in the lower 128-bit half;
//  - quad-split: one register holds the real parts of four consecutive points and a second
//    one their imaginary parts; in memory a group of four points is 64 bytes, four real
//    parts then four imaginary parts, the same bytes as the four interleaved points.
// kFused selects vb's arithmetic: fused multiply-add in the places each function names, one
// rounded product everywhere else. Internal linkage: included by variant units only.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "primitives/vsp_types.h"

namespace {

inline double* avxDoubles(Vsp64fc* p) { return reinterpret_cast<double*>(p); }
inline const double* avxDoubles(const Vsp64fc* p) { return reinterpret_cast<const double*>(p); }

// ---- loads and stores (any alignment) ---------------------------------------------------

inline __m256d avxLoad(const double* p) { return _mm256_loadu_pd(p); }
inline void avxStore(double* p, __m256d v) { _mm256_storeu_pd(p, v); }

// Two 16-byte values from two places, `lo` into the lower half.
inline __m256d avxLoadHalves(const double* lo, const double* hi) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}

// 32 bytes as one access (kWhole) or as two 16-byte halves; the value is the same.
template <bool kWhole>
inline __m256d avxLoad32(const double* p) {
    if constexpr (kWhole) return _mm256_loadu_pd(p);
    return avxLoadHalves(p, p + 2);
}
template <bool kWhole>
inline void avxStore32(double* p, __m256d v) {
    if constexpr (kWhole) {
        _mm256_storeu_pd(p, v);
    } else {
        _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
        _mm_storeu_pd(p + 2, _mm256_extractf128_pd(v, 1));
    }
}

// ---- interleaved arithmetic --------------------------------------------------------------

// -i*z for both complex values: (re, im) -> (im, -re), exact.
inline __m256d avxMulNegI(__m256d z) {
    return _mm256_xor_pd(_mm256_permute_pd(z, 0x5), _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
}
inline __m128d avxMulNegI(__m128d z) {
    return _mm_xor_pd(_mm_permute_pd(z, 0x1), _mm_set_pd(-0.0, 0.0));
}

// v*(cos t - i sin t) per complex, with p = (cos t, cos t) and q = (sin t, -sin t) for each
// of the two values: v*p + swap(v)*q. vb rounds swap(v)*q and fuses v*p into the sum.
template <bool kFused>
inline __m256d avxTwiddle(__m256d v, __m256d p, __m256d q) {
    const __m256d t = _mm256_mul_pd(_mm256_permute_pd(v, 0x5), q);
    if constexpr (kFused) return _mm256_fmadd_pd(v, p, t);
    return _mm256_add_pd(_mm256_mul_pd(v, p), t);
}

// The 4-point forward butterfly from its first sums: s = x0 + x2, d = x0 - x2,
// t = x1 + x3, e = x1 - x3. Out: X0 = s + t, X1 = d - i*e, X2 = s - t, X3 = d + i*e.
inline void avxButterfly4Sums(__m256d s, __m256d d, __m256d t, __m256d e, __m256d* out) {
    const __m256d ne = avxMulNegI(e);
    out[0] = _mm256_add_pd(s, t);
    out[1] = _mm256_add_pd(d, ne);
    out[2] = _mm256_sub_pd(s, t);
    out[3] = _mm256_sub_pd(d, ne);
}
inline void avxButterfly4(__m256d x0, __m256d x1, __m256d x2, __m256d x3, __m256d* out) {
    avxButterfly4Sums(_mm256_add_pd(x0, x2), _mm256_sub_pd(x0, x2), _mm256_add_pd(x1, x3),
                      _mm256_sub_pd(x1, x3), out);
}

// The 8-point forward butterfly (X_k = sum x_m W8^(m*k)) from its first sums
// a0 = x0 + x4, b0 = x0 - x4, a1 = x1 + x5, b1 = x1 - x5, a2 = x6 + x2, b2 = x6 - x2,
// a3 = x7 + x3, b3 = x7 - x3. r holds cos(pi/4) in every lane; p = r*b1 is rounded, and
// u = r*b3 + p, v = r*b3 - p are fused in vb (va rounds q = r*b3 first). The only two
// products of the butterfly.
template <bool kFused>
inline void avxButterfly8(__m256d a0, __m256d b0, __m256d a1, __m256d b1, __m256d a2, __m256d b2,
                          __m256d a3, __m256d b3, __m256d r, __m256d* out) {
    const __m256d p = _mm256_mul_pd(r, b1);
    __m256d u, v;
    if constexpr (kFused) {
        u = _mm256_fmadd_pd(r, b3, p);
        v = _mm256_fmsub_pd(r, b3, p);
    } else {
        const __m256d q = _mm256_mul_pd(r, b3);
        u = _mm256_add_pd(q, p);
        v = _mm256_sub_pd(q, p);
    }
    const __m256d g0 = _mm256_add_pd(a0, a2);
    const __m256d g1 = _mm256_sub_pd(a0, a2);
    const __m256d g2 = _mm256_add_pd(a3, a1);
    const __m256d g3 = avxMulNegI(_mm256_sub_pd(a3, a1));
    out[0] = _mm256_add_pd(g0, g2);
    out[4] = _mm256_sub_pd(g0, g2);
    out[2] = _mm256_sub_pd(g1, g3);
    out[6] = _mm256_add_pd(g1, g3);
    const __m256d d0 = _mm256_add_pd(b0, u);
    const __m256d d1 = _mm256_sub_pd(b0, u);
    const __m256d w0 = avxMulNegI(_mm256_add_pd(b2, v));
    const __m256d w1 = avxMulNegI(_mm256_sub_pd(v, b2));
    out[1] = _mm256_sub_pd(d0, w0);
    out[7] = _mm256_add_pd(d0, w0);
    out[3] = _mm256_sub_pd(d1, w1);
    out[5] = _mm256_add_pd(d1, w1);
}
template <bool kFused>
inline void avxButterfly8(const __m256d* x, __m256d r, __m256d* out) {
    avxButterfly8<kFused>(_mm256_add_pd(x[0], x[4]), _mm256_sub_pd(x[0], x[4]),
                          _mm256_add_pd(x[1], x[5]), _mm256_sub_pd(x[1], x[5]),
                          _mm256_add_pd(x[6], x[2]), _mm256_sub_pd(x[6], x[2]),
                          _mm256_add_pd(x[7], x[3]), _mm256_sub_pd(x[7], x[3]), r, out);
}

inline __m256d avxCosPi4() { return _mm256_set1_pd(0.7071067811865476); }

// Four interleaved registers x[0..3], each (value of group A, value of group B), stored as
// two quad-split groups: A's four values at a, B's at b.
inline void avxStoreQuadPair(double* a, double* b, const __m256d* x) {
    const __m256d re01 = _mm256_unpacklo_pd(x[0], x[1]);
    const __m256d im01 = _mm256_unpackhi_pd(x[0], x[1]);
    const __m256d re23 = _mm256_unpacklo_pd(x[2], x[3]);
    const __m256d im23 = _mm256_unpackhi_pd(x[2], x[3]);
    avxStore(a, _mm256_permute2f128_pd(re01, re23, 0x20));
    avxStore(a + 4, _mm256_permute2f128_pd(im01, im23, 0x20));
    avxStore(b, _mm256_permute2f128_pd(re01, re23, 0x31));
    avxStore(b + 4, _mm256_permute2f128_pd(im01, im23, 0x31));
}

// ---- quad-split arithmetic ---------------------------------------------------------------

// (xr + i xi)(wr + i wi) on four points, real and imaginary part. va rounds every product;
// vb rounds the products with wi and fuses those with wr: re = fma(xr, wr, -(xi*wi)),
// im = fma(xi, wr, xr*wi).
template <bool kFused>
inline __m256d avxMulRe(__m256d xr, __m256d xi, __m256d wr, __m256d wi) {
    if constexpr (kFused) return _mm256_fmsub_pd(xr, wr, _mm256_mul_pd(xi, wi));
    return _mm256_sub_pd(_mm256_mul_pd(xr, wr), _mm256_mul_pd(xi, wi));
}
template <bool kFused>
inline __m256d avxMulIm(__m256d xr, __m256d xi, __m256d wr, __m256d wi) {
    if constexpr (kFused) return _mm256_fmadd_pd(xi, wr, _mm256_mul_pd(xr, wi));
    return _mm256_add_pd(_mm256_mul_pd(xi, wr), _mm256_mul_pd(xr, wi));
}

// A quad-split group (re, im) as four interleaved complex values at out.
inline void avxStoreInterleaved(double* out, __m256d re, __m256d im) {
    const __m256d lo = _mm256_unpacklo_pd(re, im);  // r0 i0 | r2 i2
    const __m256d hi = _mm256_unpackhi_pd(re, im);  // r1 i1 | r3 i3
    avxStore(out, _mm256_permute2f128_pd(lo, hi, 0x20));
    avxStore(out + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
}

// How a radix-4 step writes its four result groups.
enum class AvxOut { kQuadSplit, kInterleaved };

// Radix-4 decimation-in-time butterflies k..k+3 of span c on quad-split data: x0 at in, x1,
// x2, x3 one, two and three quarters (q doubles) further; the results go to the same places
// of out (which may be in). The quarter at c holds the residue-2 sub-transform, hence W2 on
// x1 and W1 on x2; the twiddles come as registers (real, imaginary) so that a pass can keep
// one entry loaded. kHalves loads every register as two 16-byte halves (the same values).
// Everything is passed and returned as single registers: nothing here lives in memory.
template <bool kFused, bool kHalves, AvxOut kOut>
inline void avxRadix4(const double* in, double* out, ptrdiff_t q, __m256d w1r, __m256d w1i,
                      __m256d w2r, __m256d w2i, __m256d w3r, __m256d w3i) {
    constexpr bool kWhole = !kHalves;
    const __m256d x1r = avxLoad32<kWhole>(in + q), x1i = avxLoad32<kWhole>(in + q + 4);
    const __m256d x2r = avxLoad32<kWhole>(in + 2 * q), x2i = avxLoad32<kWhole>(in + 2 * q + 4);
    const __m256d x3r = avxLoad32<kWhole>(in + 3 * q), x3i = avxLoad32<kWhole>(in + 3 * q + 4);
    const __m256d y1r = avxMulRe<kFused>(x1r, x1i, w2r, w2i);
    const __m256d y1i = avxMulIm<kFused>(x1r, x1i, w2r, w2i);
    const __m256d y2r = avxMulRe<kFused>(x2r, x2i, w1r, w1i);
    const __m256d y2i = avxMulIm<kFused>(x2r, x2i, w1r, w1i);
    const __m256d y3r = avxMulRe<kFused>(x3r, x3i, w3r, w3i);
    const __m256d y3i = avxMulIm<kFused>(x3r, x3i, w3r, w3i);
    const __m256d x0r = avxLoad32<kWhole>(in), x0i = avxLoad32<kWhole>(in + 4);
    const __m256d ur = _mm256_add_pd(x0r, y1r), ui = _mm256_add_pd(x0i, y1i);
    const __m256d vr = _mm256_sub_pd(x0r, y1r), vi = _mm256_sub_pd(x0i, y1i);
    const __m256d er = _mm256_add_pd(y2r, y3r), ei = _mm256_add_pd(y2i, y3i);
    const __m256d fr = _mm256_sub_pd(y2r, y3r), fi = _mm256_sub_pd(y2i, y3i);
    const __m256d o0r = _mm256_add_pd(ur, er), o0i = _mm256_add_pd(ui, ei);
    const __m256d o2r = _mm256_sub_pd(ur, er), o2i = _mm256_sub_pd(ui, ei);
    const __m256d o1r = _mm256_add_pd(vr, fi), o1i = _mm256_sub_pd(vi, fr);  // v - i*f
    const __m256d o3r = _mm256_sub_pd(vr, fi), o3i = _mm256_add_pd(vi, fr);  // v + i*f
    if constexpr (kOut == AvxOut::kInterleaved) {
        avxStoreInterleaved(out, o0r, o0i);
        avxStoreInterleaved(out + q, o1r, o1i);
        avxStoreInterleaved(out + 2 * q, o2r, o2i);
        avxStoreInterleaved(out + 3 * q, o3r, o3i);
    } else {
        avxStore(out, o0r);
        avxStore(out + 4, o0i);
        avxStore(out + q, o1r);
        avxStore(out + q + 4, o1i);
        avxStore(out + 2 * q, o2r);
        avxStore(out + 2 * q + 4, o2i);
        avxStore(out + 3 * q, o3r);
        avxStore(out + 3 * q + 4, o3i);
    }
}

// One twiddle entry (24 doubles: W1, W2, W3 of four butterflies, real parts then imaginary
// parts) applied to the step at in.
template <bool kFused, bool kHalves, AvxOut kOut>
inline void avxRadix4Entry(const double* in, double* out, ptrdiff_t q, const double* w) {
    avxRadix4<kFused, kHalves, kOut>(in, out, q, avxLoad(w), avxLoad(w + 4), avxLoad(w + 8),
                                     avxLoad(w + 12), avxLoad(w + 16), avxLoad(w + 20));
}

}  // namespace
