// The radix-4 transforms of sa, sb and sc: the medium-order transform, which gathers its input
// through the bit-reversal table in its first pass, and the passes over data already in
// bit-reversed order (sa's segment kernel, the sb and sc radix-4 kernels). Both run a first
// pass of 4-point (even order) or 8-point (odd order) transforms without twiddles into the
// pair-split layout, radix-4 passes of span 4 or 8, then 4 times more, with the record's
// stage-pair twiddles, and a last pass of span n/4 that writes the result.
//
// sb and sc (kChunked) run the passes whose blocks fit 1024 points (16 KiB) chunk by chunk
// before the longer ones. Every butterfly sees the same operands in either order, so sa, sb
// and sc give the same bits. Internal linkage: included by variant units.
#pragma once

#include <xmmintrin.h>

#include "fft/kernels/sse/sse_complex.h"
#include "primitives/vsp_types.h"

namespace {

// cos(pi/4) as these kernels store it: one unit in the last place below the nearest double
// (0x3FE6A09E667F3BCC); the odd-order first pass and every result built on it follow it.
constexpr double kRadix4S = 0.7071067811865475;
constexpr ptrdiff_t kChunkPoints = 1024;

// 4-point transform of (x0, x1, x2, x3), the points n/4 apart in natural order.
struct FftFour {
    __m128d o0, o1, o2, o3;
};
inline FftFour fftFourPoint(__m128d x0, __m128d x1, __m128d x2, __m128d x3) {
    const __m128d a = _mm_add_pd(x0, x2), b = _mm_sub_pd(x0, x2);
    const __m128d c = _mm_add_pd(x1, x3), d = fftNegI(_mm_sub_pd(x1, x3));
    return {_mm_add_pd(a, c), _mm_add_pd(b, d), _mm_sub_pd(a, c), _mm_sub_pd(b, d)};
}

// Four interleaved results into two pair-split groups at w (16-byte boundary).
inline void fftStoreSplit4(double* w, __m128d o0, __m128d o1, __m128d o2, __m128d o3) {
    _mm_store_pd(w, _mm_unpacklo_pd(o0, o1));
    _mm_store_pd(w + 2, _mm_unpackhi_pd(o0, o1));
    _mm_store_pd(w + 4, _mm_unpacklo_pd(o2, o3));
    _mm_store_pd(w + 6, _mm_unpackhi_pd(o2, o3));
}
inline void fftStoreSplit4(double* w, FftFour f) { fftStoreSplit4(w, f.o0, f.o1, f.o2, f.o3); }

// 8-point transform of x0..x7 (natural order): the 4-point transforms A of the even and B of
// the odd points, joined with t1 = s*(B1 + (-i*B1)) ~ exp(-i*pi/4)*B1, t2 = -i*B2 and
// t3 = -s*(B3 - (-i*B3)) ~ exp(-3i*pi/4)*B3. Eight results, pair-split, at w.
inline void fftEightPoint(double* w, __m128d x0, __m128d x1, __m128d x2, __m128d x3, __m128d x4,
                          __m128d x5, __m128d x6, __m128d x7) {
    const FftFour a = fftFourPoint(x0, x2, x4, x6);
    const FftFour b = fftFourPoint(x1, x3, x5, x7);
    const __m128d s = _mm_set1_pd(kRadix4S), ns = _mm_set1_pd(-kRadix4S);
    const __m128d t0 = b.o0;
    const __m128d t1 = _mm_mul_pd(s, _mm_add_pd(b.o1, fftNegI(b.o1)));
    const __m128d t2 = fftNegI(b.o2);
    const __m128d t3 = _mm_mul_pd(ns, _mm_sub_pd(b.o3, fftNegI(b.o3)));
    fftStoreSplit4(w, _mm_add_pd(a.o0, t0), _mm_add_pd(a.o1, t1), _mm_add_pd(a.o2, t2),
                   _mm_add_pd(a.o3, t3));
    fftStoreSplit4(w + 8, _mm_sub_pd(a.o0, t0), _mm_sub_pd(a.o1, t1), _mm_sub_pd(a.o2, t2),
                   _mm_sub_pd(a.o3, t3));
}

// First pass of the medium transform: group m takes its inputs from the natural-order source
// at the bit-reversal table's entry (an index in doubles), n/4 (even) or n/8 (odd) points
// apart, and writes work points 4m.. or 8m.. . With kPaired (sb, sc, even order, aligned
// source) one step does groups m and m + n/8, whose inputs are adjacent in the source.
template <bool kAligned, bool kPaired>
inline void mediumFirstPass(const double* src, double* w, ptrdiff_t n, const int32_t* bitRev,
                            bool even) {
    if (even) {
        const ptrdiff_t q = 2 * (n / 4);  // doubles
        if constexpr (kPaired) {
            // Entry 2m, read as a point index, is rev(m) for m < n/8, an even point.
            for (ptrdiff_t m = 0; m < n / 8; ++m) {
                const double* x = src + 2 * bitRev[2 * m];
                const __m128d a0 = fftLoad<true>(x), b0 = fftLoad<true>(x + 2);
                const __m128d a1 = fftLoad<true>(x + q), b1 = fftLoad<true>(x + q + 2);
                const __m128d a2 = fftLoad<true>(x + 2 * q), b2 = fftLoad<true>(x + 2 * q + 2);
                const __m128d a3 = fftLoad<true>(x + 3 * q), b3 = fftLoad<true>(x + 3 * q + 2);
                fftStoreSplit4(w + 8 * m, fftFourPoint(a0, a1, a2, a3));
                fftStoreSplit4(w + 8 * m + n, fftFourPoint(b0, b1, b2, b3));
            }
        } else {
            for (ptrdiff_t m = 0; m < n / 4; ++m) {
                const double* x = src + bitRev[m];
                fftStoreSplit4(
                    w + 8 * m,
                    fftFourPoint(fftLoad<kAligned>(x), fftLoad<kAligned>(x + q),
                                 fftLoad<kAligned>(x + 2 * q), fftLoad<kAligned>(x + 3 * q)));
            }
        }
        return;
    }
    const ptrdiff_t q = 2 * (n / 4);
    for (ptrdiff_t m = 0; m < n / 8; ++m) {
        const double* x = src + bitRev[2 * m];
        // sa reads the odd half's base from entry 2m+1; sb and sc add n/8 points. Same value.
        const double* y = kPaired ? x + n / 4 : src + bitRev[2 * m + 1];
        fftEightPoint(w + 16 * m, fftLoad<kAligned>(x), fftLoad<kAligned>(y),
                      fftLoad<kAligned>(x + q), fftLoad<kAligned>(y + q),
                      fftLoad<kAligned>(x + 2 * q), fftLoad<kAligned>(y + 2 * q),
                      fftLoad<kAligned>(x + 3 * q), fftLoad<kAligned>(y + 3 * q));
    }
}

// First pass over `points` consecutive bit-reversed points at p, in place or into w. Point
// order in a group of 4 is x0, x2, x1, x3 of the natural-order view; in a group of 8 it is
// x0, x4, x2, x6, x1, x5, x3, x7.
template <bool kAligned, bool kPrefetch>
inline void permutedFirstPass(const double* p, double* w, ptrdiff_t points, bool even) {
    if (even) {
        for (ptrdiff_t g = 0; g < 2 * points; g += 8) {
            const double* x = p + g;
            if constexpr (kPrefetch)
                _mm_prefetch(reinterpret_cast<const char*>(x + 32), _MM_HINT_T0);
            fftStoreSplit4(w + g, fftFourPoint(fftLoad<kAligned>(x), fftLoad<kAligned>(x + 4),
                                               fftLoad<kAligned>(x + 2), fftLoad<kAligned>(x + 6)));
        }
        return;
    }
    for (ptrdiff_t g = 0; g < 2 * points; g += 16) {
        const double* x = p + g;
        if constexpr (kPrefetch) {
            _mm_prefetch(reinterpret_cast<const char*>(x + 32), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(x + 40), _MM_HINT_T0);
        }
        fftEightPoint(w + g, fftLoad<kAligned>(x), fftLoad<kAligned>(x + 8),
                      fftLoad<kAligned>(x + 4), fftLoad<kAligned>(x + 12), fftLoad<kAligned>(x + 2),
                      fftLoad<kAligned>(x + 10), fftLoad<kAligned>(x + 6),
                      fftLoad<kAligned>(x + 14));
    }
}

// The passes of span `span` and up over the whole work area while more than one block
// remains; afterwards span = n/4 and tw points at the last pass's run.
inline void fftWholePasses(double* w, ptrdiff_t n, ptrdiff_t& span, const double*& tw) {
    for (; n / (4 * span) > 1; span *= 4) {
        fftRadix4Pass(w, n, span, tw);
        tw += 6 * span;  // span/2 entries of 12 doubles
    }
}

// The passes whose blocks lie inside one 1024-point chunk (spans up to 256), on one chunk; the
// run pointer starts at tw for every chunk and the end of those runs is returned.
inline const double* fftChunkPasses(double* chunk, ptrdiff_t span, const double* tw) {
    for (; 4 * span <= kChunkPoints; span *= 4) {
        fftRadix4Pass(chunk, kChunkPoints, span, tw);
        tw += 6 * span;
    }
    return tw;
}

// Last pass: one block of span c = n/4 from the work area w into out, interleaved or
// pair-split. In place when w == out: each butterfly reads its four groups before writing.
template <bool kInterleave, bool kAligned>
inline void fftLastPass(const double* w, double* out, ptrdiff_t span, const double* tw) {
    const ptrdiff_t q = 2 * span;
    for (ptrdiff_t k = 0; k < span; k += 2, tw += 12) {
        const double* p = w + 2 * k;
        double* o = out + 2 * k;
        FftPair x0 = fftLoadPair(p), x1 = fftLoadPair(p + q);
        FftPair x2 = fftLoadPair(p + 2 * q), x3 = fftLoadPair(p + 3 * q);
        fftRadix4(x0, x1, x2, x3, tw);
        if constexpr (kInterleave) {
            fftStoreInterleaved<kAligned>(o, x0);
            fftStoreInterleaved<kAligned>(o + q, x1);
            fftStoreInterleaved<kAligned>(o + 2 * q, x2);
            fftStoreInterleaved<kAligned>(o + 3 * q, x3);
        } else {
            fftStorePair<kAligned>(o, x0);
            fftStorePair<kAligned>(o + q, x1);
            fftStorePair<kAligned>(o + 2 * q, x2);
            fftStorePair<kAligned>(o + 3 * q, x3);
        }
    }
}

inline void fftLastPass(const double* w, double* out, ptrdiff_t span, const double* tw,
                        bool interleave) {
    const bool aligned = fftAligned16(out);
    if (interleave) {
        if (aligned)
            fftLastPass<true, true>(w, out, span, tw);
        else
            fftLastPass<true, false>(w, out, span, tw);
    } else {
        if (aligned)
            fftLastPass<false, true>(w, out, span, tw);
        else
            fftLastPass<false, false>(w, out, span, tw);
    }
}

// The parity of the order, read from n: odd orders have no bit in the even positions.
inline bool fftEvenOrder(ptrdiff_t n) { return (n & 0x55555555) != 0; }

// Medium-order transform. The work area is dst when the two arrays differ and dst lies on a
// 16-byte boundary (work is then not touched), else the work buffer.
template <bool kChunked>
inline void fftMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n32, const double* tw,
                      const int32_t* bitRev, uint8_t* work) {
    const ptrdiff_t n = n32;
    const double* s = reinterpret_cast<const double*>(src);
    double* d = reinterpret_cast<double*>(dst);
    double* w = src != dst && fftAligned16(dst) ? d : reinterpret_cast<double*>(work);
    const bool even = fftEvenOrder(n);
    if (fftAligned16(src)) {
        if (kChunked && even)
            mediumFirstPass<true, true>(s, w, n, bitRev, even);
        else
            mediumFirstPass<true, kChunked>(s, w, n, bitRev, even);
    } else {
        mediumFirstPass<false, false>(s, w, n, bitRev, even);
    }
    ptrdiff_t span = even ? 4 : 8;
    if (kChunked && n > kChunkPoints) {
        const double* end = tw;
        for (ptrdiff_t c = 0; c < n; c += kChunkPoints) end = fftChunkPasses(w + 2 * c, span, tw);
        tw = end;
        while (4 * span <= kChunkPoints) span *= 4;
    }
    fftWholePasses(w, n, span, tw);
    fftLastPass(w, d, span, tw, true);
}

// Radix-4 passes over bit-reversed data, in place when it lies on a 16-byte boundary, else
// through the work buffer. sb and sc finish the first pass and the short passes of each
// 1024-point chunk before the next chunk, prefetching the first pass's input.
template <bool kChunked>
inline void fftPermuted(Vsp64fc* data, int32_t n32, const double* tw, uint8_t* work,
                        int32_t interleave) {
    const ptrdiff_t n = n32;
    double* p = reinterpret_cast<double*>(data);
    const bool aligned = fftAligned16(p);
    double* w = aligned ? p : reinterpret_cast<double*>(work);
    const bool even = fftEvenOrder(n);
    ptrdiff_t span = even ? 4 : 8;
    const auto firstPass = [&](ptrdiff_t at, ptrdiff_t points) {
        if (aligned)
            permutedFirstPass<true, kChunked>(p + 2 * at, w + 2 * at, points, even);
        else
            permutedFirstPass<false, false>(p + 2 * at, w + 2 * at, points, even);
    };
    if (kChunked && n > kChunkPoints) {
        const double* end = tw;
        for (ptrdiff_t c = 0; c < n; c += kChunkPoints) {
            firstPass(c, kChunkPoints);
            end = fftChunkPasses(w + 2 * c, span, tw);
        }
        tw = end;
        while (4 * span <= kChunkPoints) span *= 4;
    } else {
        firstPass(0, n);
    }
    fftWholePasses(w, n, span, tw);
    fftLastPass(w, p, span, tw, interleave == 1);
}

}  // namespace
