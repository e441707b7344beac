// The SSE column-block kernels of the large orders (SSE2 instructions only): gather a block of
// rows x cols points into the work buffer, run radix-4 passes on it in the pair-split layout,
// scatter it back. The same gather and scatter carry the 32 x 32 blocks of the blocked bit
// reversal. Internal linkage: included by variant units.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fft/kernels/sse/sse_complex.h"
#include "primitives/vsp_types.h"

namespace {

// cos(pi/4), the nearest double: the half-table pass turns W^k into W^k * exp(-i*pi/4) with it.
constexpr double kColumnR = 0.7071067811865476;

// Rows of cols points (a multiple of 4), stride points apart, copied 64 bytes at a time; the
// buffer lies on a 16-byte boundary, the rows share the alignment of their first point.
template <bool kAligned>
inline void fftGatherRows(const double* s, double* b, ptrdiff_t stride, ptrdiff_t rows,
                          ptrdiff_t cols) {
    for (ptrdiff_t r = 0; r < rows; ++r, s += 2 * stride) {
        for (ptrdiff_t c = 0; c < 2 * cols; c += 8, b += 8) {
            const __m128d x0 = fftLoad<kAligned>(s + c), x1 = fftLoad<kAligned>(s + c + 2);
            const __m128d x2 = fftLoad<kAligned>(s + c + 4), x3 = fftLoad<kAligned>(s + c + 6);
            _mm_store_pd(b, x0);
            _mm_store_pd(b + 2, x1);
            _mm_store_pd(b + 4, x2);
            _mm_store_pd(b + 6, x3);
        }
    }
}

template <bool kAligned, bool kInterleave>
inline void fftScatterRows(double* d, const double* b, ptrdiff_t stride, ptrdiff_t rows,
                           ptrdiff_t cols) {
    for (ptrdiff_t r = 0; r < rows; ++r, d += 2 * stride) {
        for (ptrdiff_t c = 0; c < 2 * cols; c += 8, b += 8) {
            if constexpr (kInterleave) {
                fftStoreInterleaved<kAligned>(d + c, fftLoadPair(b));
                fftStoreInterleaved<kAligned>(d + c + 4, fftLoadPair(b + 4));
            } else {
                fftStore<kAligned>(d + c, _mm_load_pd(b));
                fftStore<kAligned>(d + c + 2, _mm_load_pd(b + 2));
                fftStore<kAligned>(d + c + 4, _mm_load_pd(b + 4));
                fftStore<kAligned>(d + c + 6, _mm_load_pd(b + 6));
            }
        }
    }
}

inline void fftGatherBlock(const Vsp64fc* src, Vsp64fc* buffer, int32_t stride, int32_t rows,
                           int32_t cols) {
    const double* s = reinterpret_cast<const double*>(src);
    double* b = reinterpret_cast<double*>(buffer);
    if (fftAligned16(s))
        fftGatherRows<true>(s, b, stride, rows, cols);
    else
        fftGatherRows<false>(s, b, stride, rows, cols);
}

// interleave 1: the buffer is pair-split and dst receives interleaved points; else a copy.
inline void fftScatterBlock(Vsp64fc* dst, const Vsp64fc* buffer, int32_t stride, int32_t rows,
                            int32_t cols, int32_t interleave) {
    double* d = reinterpret_cast<double*>(dst);
    const double* b = reinterpret_cast<const double*>(buffer);
    const bool aligned = fftAligned16(d);
    if (interleave == 1) {
        if (aligned)
            fftScatterRows<true, true>(d, b, stride, rows, cols);
        else
            fftScatterRows<false, true>(d, b, stride, rows, cols);
    } else {
        if (aligned)
            fftScatterRows<true, false>(d, b, stride, rows, cols);
        else
            fftScatterRows<false, false>(d, b, stride, rows, cols);
    }
}

// One butterfly pair of the half-table pass: the same radix-4 butterfly as fftRadix4 taken as
// two radix-2 steps, first with Tb = W^2k, then with Ta = W^k. kRotated: the positions of the
// second half, where W^2k becomes -i*W^2k (applied after the product by exchanging parts).
template <bool kRotated>
inline void fftHalfButterfly(double* p, ptrdiff_t q, __m128d ar, __m128d ai, __m128d br,
                             __m128d bi) {
    const FftPair x0 = fftLoadPair(p), x1 = fftLoadPair(p + q);
    const FftPair x2 = fftLoadPair(p + 2 * q), x3 = fftLoadPair(p + 3 * q);
    const FftPair y1 = fftMul(x1, br, bi), y3 = fftMul(x3, br, bi);
    FftPair c, d, a, e;
    if constexpr (kRotated) {
        c = fftSubNegI(x0, y1);  // x0 + (-i*y1)
        d = fftAddNegI(x0, y1);
        a = fftSubNegI(x2, y3);
        e = fftAddNegI(x2, y3);
    } else {
        c = fftAdd(x0, y1);
        d = fftSub(x0, y1);
        a = fftAdd(x2, y3);
        e = fftSub(x2, y3);
    }
    const FftPair a2 = fftMul(a, ar, ai), e2 = fftMul(e, ar, ai);
    fftStorePair(p, fftAdd(c, a2));
    fftStorePair(p + 2 * q, fftSub(c, a2));
    fftStorePair(p + q, fftSubNegI(d, e2));
    fftStorePair(p + 3 * q, fftAddNegI(d, e2));
}

// The last pass of a level: one group of 4*span points, and entries of 8 doubles (W^k, W^2k)
// for the first half of the positions only. Position p + span/2 serves k + L/8 (L the level's
// length), whose twiddles are W^k * exp(-i*pi/4) and -i*W^2k.
inline void fftHalfTablePass(double* block, ptrdiff_t span, const double* tw) {
    const ptrdiff_t q = 2 * span;
    const ptrdiff_t half = span / 2;
    const double* t = tw;
    for (ptrdiff_t k = 0; k < half; k += 2, t += 8)
        fftHalfButterfly<false>(block + 2 * k, q, _mm_load_pd(t), _mm_load_pd(t + 2),
                                _mm_load_pd(t + 4), _mm_load_pd(t + 6));
    const __m128d r = _mm_set1_pd(kColumnR);
    t = tw;
    for (ptrdiff_t k = 0; k < half; k += 2, t += 8) {
        const __m128d ar = _mm_load_pd(t), ai = _mm_load_pd(t + 2);
        fftHalfButterfly<true>(block + 2 * (k + half), q, _mm_mul_pd(_mm_add_pd(ar, ai), r),
                               _mm_mul_pd(_mm_sub_pd(ai, ar), r), _mm_load_pd(t + 4),
                               _mm_load_pd(t + 6));
    }
}

// One radix-4 pass over `groups` groups of 4*span points of a gathered block; one group
// selects the half-table form.
inline void fftBlockPass(Vsp64fc* block, int32_t span, int32_t groups, const double* tw) {
    double* b = reinterpret_cast<double*>(block);
    if (groups > 1)
        fftRadix4Pass(b, ptrdiff_t{4} * span * groups, span, tw);
    else
        fftHalfTablePass(b, span, tw);
}

}  // namespace
