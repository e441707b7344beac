// Packed-double arithmetic shared by the SSE FFT kernels (sa, sb, sc; SSE2 instructions only).
// Two layouts occur: one complex value per register (real part low), and the pair-split
// layout, where two consecutive points k, k+1 (k even) occupy 32 bytes as re(k), re(k+1),
// im(k), im(k+1), so that one register holds two real parts and the next their imaginary
// parts. Internal linkage: included by variant units.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

inline bool fftAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Alignment picks the move, never the value.
template <bool kAligned>
inline __m128d fftLoad(const double* p) {
    if constexpr (kAligned) return _mm_load_pd(p);
    return _mm_loadu_pd(p);
}
template <bool kAligned>
inline void fftStore(double* p, __m128d v) {
    if constexpr (kAligned)
        _mm_store_pd(p, v);
    else
        _mm_storeu_pd(p, v);
}

// -i*z of one complex value: (im z, -re z), exact.
inline __m128d fftNegI(__m128d z) {
    return _mm_xor_pd(_mm_shuffle_pd(z, z, 1), _mm_set_pd(-0.0, 0.0));
}

// Two consecutive points in the pair-split layout.
struct FftPair {
    __m128d re;
    __m128d im;
};

template <bool kAligned = true>
inline FftPair fftLoadPair(const double* p) {
    return {fftLoad<kAligned>(p), fftLoad<kAligned>(p + 2)};
}
template <bool kAligned = true>
inline void fftStorePair(double* p, FftPair x) {
    fftStore<kAligned>(p, x.re);
    fftStore<kAligned>(p + 2, x.im);
}
// The pair written back as two interleaved complex values.
template <bool kAligned>
inline void fftStoreInterleaved(double* p, FftPair x) {
    fftStore<kAligned>(p, _mm_unpacklo_pd(x.re, x.im));
    fftStore<kAligned>(p + 2, _mm_unpackhi_pd(x.re, x.im));
}

inline FftPair fftAdd(FftPair a, FftPair b) {
    return {_mm_add_pd(a.re, b.re), _mm_add_pd(a.im, b.im)};
}
inline FftPair fftSub(FftPair a, FftPair b) {
    return {_mm_sub_pd(a.re, b.re), _mm_sub_pd(a.im, b.im)};
}
// (wr + i wi)(xr + i xi) = (wr*xr - wi*xi) + i(wr*xi + wi*xr), every product rounded.
inline FftPair fftMul(FftPair x, __m128d wr, __m128d wi) {
    return {_mm_sub_pd(_mm_mul_pd(wr, x.re), _mm_mul_pd(wi, x.im)),
            _mm_add_pd(_mm_mul_pd(wr, x.im), _mm_mul_pd(wi, x.re))};
}
// v - i*f and v + i*f: the roles of the parts change, no arithmetic beyond the sums.
inline FftPair fftSubNegI(FftPair v, FftPair f) {
    return {_mm_add_pd(v.re, f.im), _mm_sub_pd(v.im, f.re)};
}
inline FftPair fftAddNegI(FftPair v, FftPair f) {
    return {_mm_sub_pd(v.re, f.im), _mm_add_pd(v.im, f.re)};
}

// Radix-4 decimation-in-time butterfly on bit-reversed data, two positions at once. x1 is the
// quarter at +span (residue 2), x2 the one at +2*span (residue 1). The twiddle entry holds 12
// doubles: W^k, W^2k, W^3k for the two positions, each as two real parts then two imaginary
// parts.
inline void fftRadix4(FftPair& x0, FftPair& x1, FftPair& x2, FftPair& x3, const double* t) {
    const FftPair a1 = fftMul(x1, _mm_load_pd(t + 4), _mm_load_pd(t + 6));
    const FftPair a2 = fftMul(x2, _mm_load_pd(t), _mm_load_pd(t + 2));
    const FftPair a3 = fftMul(x3, _mm_load_pd(t + 8), _mm_load_pd(t + 10));
    const FftPair u = fftAdd(x0, a1);
    const FftPair v = fftSub(x0, a1);
    const FftPair e = fftAdd(a2, a3);
    const FftPair f = fftSub(a2, a3);
    x0 = fftAdd(u, e);
    x2 = fftSub(u, e);
    x1 = fftSubNegI(v, f);
    x3 = fftAddNegI(v, f);
}

// One radix-4 pass in place over `points` pair-split points at w: groups of 4*span points,
// butterflies two at a time, every group reading the same run of span/2 twiddle entries.
inline void fftRadix4Pass(double* w, ptrdiff_t points, ptrdiff_t span, const double* tw) {
    const ptrdiff_t q = 2 * span;  // a quarter, in doubles
    for (ptrdiff_t g = 0; g < points; g += 4 * span) {
        double* p = w + 2 * g;
        const double* t = tw;
        for (ptrdiff_t k = 0; k < span; k += 2, p += 4, t += 12) {
            FftPair x0 = fftLoadPair(p), x1 = fftLoadPair(p + q);
            FftPair x2 = fftLoadPair(p + 2 * q), x3 = fftLoadPair(p + 3 * q);
            fftRadix4(x0, x1, x2, x3, t);
            fftStorePair(p, x0);
            fftStorePair(p + q, x1);
            fftStorePair(p + 2 * q, x2);
            fftStorePair(p + 3 * q, x3);
        }
    }
}

}  // namespace
