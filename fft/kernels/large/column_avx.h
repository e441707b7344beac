// The radix-4 pass over a gathered column block of the va and vb large-order path. The block
// holds rows of quad-split points; a pass of span u with t groups works on t groups of 4u
// points, butterfly p combining the points p, p + u, p + 2u, p + 3u of its group, four
// butterflies at a time. Internal linkage: included by variant units only.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "fft/kernels/avx/avx_ops.h"
#include "fft/kernels/avx/passes_avx.h"

namespace {

// One step of the half-table pass on butterflies p..p+3 with Ta = W^k (at ta) and
// Tb = W^2k (at ta + 8): two radix-2 steps, first with Tb, then with Ta. kSecond serves the
// butterflies u/2 further, whose twiddles are Ta*exp(-i*pi/4) = ((re + im)*r, (im - re)*r)
// and -i*Tb, the latter applied as -i times the ordinary product.
template <bool kFused, bool kSecond>
inline void avxHalfTableStep(double* p, ptrdiff_t q, const double* ta) {
    __m256d tar = avxLoad(ta), tai = avxLoad(ta + 4);
    const __m256d tbr = avxLoad(ta + 8), tbi = avxLoad(ta + 12);
    if constexpr (kSecond) {
        const __m256d r = avxCosPi4();
        const __m256d sum = _mm256_add_pd(tar, tai), diff = _mm256_sub_pd(tai, tar);
        tar = _mm256_mul_pd(sum, r);
        tai = _mm256_mul_pd(diff, r);
    }
    const __m256d x1r = avxLoad(p + q), x1i = avxLoad(p + q + 4);
    const __m256d x3r = avxLoad(p + 3 * q), x3i = avxLoad(p + 3 * q + 4);
    __m256d y1r = avxMulRe<kFused>(x1r, x1i, tbr, tbi), y1i = avxMulIm<kFused>(x1r, x1i, tbr, tbi);
    __m256d y3r = avxMulRe<kFused>(x3r, x3i, tbr, tbi), y3i = avxMulIm<kFused>(x3r, x3i, tbr, tbi);
    if constexpr (kSecond) {  // -i*y: (re, im) -> (im, -re); x + (-y) rounds as x - y
        const __m256d sign = _mm256_set1_pd(-0.0);
        const __m256d t1 = y1r, t3 = y3r;
        y1r = y1i;
        y1i = _mm256_xor_pd(t1, sign);
        y3r = y3i;
        y3i = _mm256_xor_pd(t3, sign);
    }
    const __m256d x0r = avxLoad(p), x0i = avxLoad(p + 4);
    const __m256d x2r = avxLoad(p + 2 * q), x2i = avxLoad(p + 2 * q + 4);
    const __m256d cr = _mm256_add_pd(x0r, y1r), ci = _mm256_add_pd(x0i, y1i);
    const __m256d dr = _mm256_sub_pd(x0r, y1r), di = _mm256_sub_pd(x0i, y1i);
    const __m256d ar = _mm256_add_pd(x2r, y3r), ai = _mm256_add_pd(x2i, y3i);
    const __m256d er = _mm256_sub_pd(x2r, y3r), ei = _mm256_sub_pd(x2i, y3i);
    const __m256d a2r = avxMulRe<kFused>(ar, ai, tar, tai),
                  a2i = avxMulIm<kFused>(ar, ai, tar, tai);
    const __m256d e2r = avxMulRe<kFused>(er, ei, tar, tai),
                  e2i = avxMulIm<kFused>(er, ei, tar, tai);
    avxStore(p, _mm256_add_pd(cr, a2r));
    avxStore(p + 4, _mm256_add_pd(ci, a2i));
    avxStore(p + 2 * q, _mm256_sub_pd(cr, a2r));
    avxStore(p + 2 * q + 4, _mm256_sub_pd(ci, a2i));
    avxStore(p + q, _mm256_add_pd(dr, e2i));  // d - i*e'
    avxStore(p + q + 4, _mm256_sub_pd(di, e2r));
    avxStore(p + 3 * q, _mm256_sub_pd(dr, e2i));  // d + i*e'
    avxStore(p + 3 * q + 4, _mm256_add_pd(di, e2r));
}

// t > 1: the general pass, each group with the run of 3u twiddles (the radix-4 pass of the
// transforms). t = 1: the half-table pass over one group, u/2 entries of 16 doubles
// (Ta, Tb) serving the butterflies p and p + u/2.
template <bool kFused>
inline void avxBlockPass(double* block, ptrdiff_t u, ptrdiff_t t, const double* run) {
    if (t > 1) {
        avxRadix4Pass<kFused>(block, run, u, t);
        return;
    }
    const ptrdiff_t q = 2 * u;
    for (ptrdiff_t p = 0; p < u / 2; p += 4, run += 16) {
        avxHalfTableStep<kFused, false>(block + 2 * p, q, run);
        avxHalfTableStep<kFused, true>(block + 2 * p + u, q, run);
    }
}

}  // namespace
