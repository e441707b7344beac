// The passes from which the va and vb medium-order and segment transforms are built: first
// passes (interleaved input, a 4- or 8-point butterfly per group, quad-split output),
// radix-4 passes with twiddles in place on quad-split data, and the last pass (interleaved
// or quad-split output). Pointers are to doubles: point p of an array lies at double 2p,
// in either layout. A twiddle run of span c holds c/4 entries of 24 doubles.
// Internal linkage: included by variant units only.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "fft/kernels/avx/avx_ops.h"

namespace {

// ---- first passes of the medium-order transform: bit reversal and butterfly at once ------
//
// With T the bit-reversal table (T[k] = 2*rev(k) over order - 2 bits) and Q(r) = N/4 times r
// with its two bits reversed (0, N/2, N/4, 3N/4), the 4-point pass writes the group at
// point Q(r) + 4k from src[b + r + m*N/4], m = 0..3, b = T[k]/2; the 8-point pass writes the
// groups at Q(r) + 8k and Q(r) + 8k + 4 from src[b + r + m*N/8], m = 0..7, b = T[k]/4.
// Each register carries r and r + 1 side by side. kWhole: 32-byte loads, else 16-byte
// halves (the same values).

template <bool kWhole>
inline void avxFirstBitRev4(const double* src, double* work, const int32_t* bitRev, int32_t n) {
    const ptrdiff_t quarter = n / 2;  // N/4 points in doubles
    double* const dstOf[4] = {work, work + 2 * quarter, work + quarter, work + 3 * quarter};
    for (int32_t k = 0; k < n / 16; ++k) {
        const double* s = src + bitRev[k];
#pragma GCC unroll 8
        for (int r = 0; r < 4; r += 2) {
            __m256d x[4], y[4];
#pragma GCC unroll 8
            for (int m = 0; m < 4; ++m) x[m] = avxLoad32<kWhole>(s + 2 * r + m * quarter);
            avxButterfly4(x[0], x[1], x[2], x[3], y);
            avxStoreQuadPair(dstOf[r] + 8 * k, dstOf[r + 1] + 8 * k, y);
        }
    }
}

template <bool kFused, bool kWhole>
inline void avxFirstBitRev8(const double* src, double* work, const int32_t* bitRev, int32_t n) {
    const ptrdiff_t quarter = n / 2;
    const ptrdiff_t eighth = n / 4;
    double* const dstOf[4] = {work, work + 2 * quarter, work + quarter, work + 3 * quarter};
    const __m256d c = avxCosPi4();
    for (int32_t k = 0; k < n / 32; ++k) {
        const double* s = src + bitRev[k] / 2;
#pragma GCC unroll 8
        for (int r = 0; r < 4; r += 2) {
            __m256d x[8], y[8];
#pragma GCC unroll 8
            for (int m = 0; m < 8; ++m) x[m] = avxLoad32<kWhole>(s + 2 * r + m * eighth);
            avxButterfly8<kFused>(x, c, y);
            avxStoreQuadPair(dstOf[r] + 16 * k, dstOf[r + 1] + 16 * k, y);
            avxStoreQuadPair(dstOf[r] + 16 * k + 8, dstOf[r + 1] + 16 * k + 8, y + 4);
        }
    }
}

// ---- first passes on bit-reversed input (segment transform) -----------------------------
//
// Two groups per step, each register pairing a point of the first group with the
// corresponding point of the second; each step reads its points before it writes them, so
// dst may be src.

// Groups of 4 points hold the inputs m = 0, 2, 1, 3 of one 4-point transform.
inline void avxFirstRadix4(const double* src, double* dst, int32_t len) {
    for (int32_t g = 0; g < len; g += 8) {
        const double* s = src + 2 * g;
        __m256d y[4];
        avxButterfly4(avxLoadHalves(s, s + 8), avxLoadHalves(s + 4, s + 12),
                      avxLoadHalves(s + 2, s + 10), avxLoadHalves(s + 6, s + 14), y);
        avxStoreQuadPair(dst + 2 * g, dst + 2 * g + 8, y);
    }
}

// Groups of 8 points hold the inputs m = 0, 4, 2, 6, 1, 5, 3, 7 of one 8-point transform.
template <bool kFused>
inline void avxFirstRadix8(const double* src, double* dst, int32_t len) {
    constexpr int kSlot[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // where input m sits in its group
    const __m256d c = avxCosPi4();
    for (int32_t g = 0; g < len; g += 16) {
        const double* s = src + 2 * g;
        __m256d x[8], y[8];
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m) x[m] = avxLoadHalves(s + 2 * kSlot[m], s + 16 + 2 * kSlot[m]);
        avxButterfly8<kFused>(x, c, y);
        double* d = dst + 2 * g;
        avxStoreQuadPair(d, d + 16, y);
        avxStoreQuadPair(d + 8, d + 24, y + 4);
    }
}

// ---- radix-4 passes with twiddles, in place ---------------------------------------------

// `count` blocks of 4c points, each with the run of span c from its first entry. The
// butterflies of one entry run block after block while its twiddles stay in registers; the
// butterflies of a pass are independent, so the order does not change a value.
template <bool kFused>
inline void avxRadix4Pass(double* data, const double* run, ptrdiff_t c, ptrdiff_t count) {
    const ptrdiff_t q = 2 * c;
    for (ptrdiff_t k = 0; k < c; k += 4, run += 24) {
        const __m256d w1r = avxLoad(run), w1i = avxLoad(run + 4);
        const __m256d w2r = avxLoad(run + 8), w2i = avxLoad(run + 12);
        const __m256d w3r = avxLoad(run + 16), w3i = avxLoad(run + 20);
        double* p = data + 2 * k;
        for (ptrdiff_t b = 0; b < count; ++b, p += 4 * q)
            avxRadix4<kFused, false, AvxOut::kQuadSplit>(p, p, q, w1r, w1i, w2r, w2i, w3r, w3i);
    }
}

// Span 4: one step and one entry per block of 16 points.
template <bool kFused>
inline void avxRadix4Span4(double* data, const double* run, int32_t len) {
    avxRadix4Pass<kFused>(data, run, 4, len / 16);
}

// Span 8: two steps and two entries per block of 32 points.
template <bool kFused>
inline void avxRadix4Span8(double* data, const double* run, int32_t len) {
    avxRadix4Pass<kFused>(data, run, 8, len / 32);
}

// ---- last pass --------------------------------------------------------------------------

// Span c over the one block of 4c points of `work`, each step's four results written to
// `out` at k + t*c (t = 0..3): as interleaved complex values or as quad-split groups. When
// out is work each step has read its four groups before it writes them.
template <bool kFused, bool kHalves, AvxOut kOut>
inline void avxLastPass(const double* work, double* out, const double* run, ptrdiff_t c) {
    const ptrdiff_t q = 2 * c;
    for (ptrdiff_t k = 0; k < c; k += 4, run += 24)
        avxRadix4Entry<kFused, kHalves, kOut>(work + 2 * k, out + 2 * k, q, run);
}

// ---- the pass set of one variant --------------------------------------------------------

// va: AVX products, the medium first passes load 16-byte halves, and the interleaved last
// pass loads halves above 1024 points. vb: fused products, 32-byte loads throughout.
template <bool kFused, bool kWholeFirst, bool kHalvesAbove1024>
struct AvxPassSet {
    static void span4(double* p, const double* run, int32_t len) {
        avxRadix4Span4<kFused>(p, run, len);
    }
    static void span8(double* p, const double* run, int32_t len) {
        avxRadix4Span8<kFused>(p, run, len);
    }
    static void pass(double* p, const double* run, ptrdiff_t c, ptrdiff_t count) {
        avxRadix4Pass<kFused>(p, run, c, count);
    }
    static void first4(const double* src, double* dst, int32_t len) {
        avxFirstRadix4(src, dst, len);
    }
    static void first8(const double* src, double* dst, int32_t len) {
        avxFirstRadix8<kFused>(src, dst, len);
    }
    static void bitRev4(const double* src, double* work, const int32_t* bitRev, int32_t n) {
        avxFirstBitRev4<kWholeFirst>(src, work, bitRev, n);
    }
    static void bitRev8(const double* src, double* work, const int32_t* bitRev, int32_t n) {
        avxFirstBitRev8<kFused, kWholeFirst>(src, work, bitRev, n);
    }
    static void lastInterleaved(const double* work, double* out, const double* run, ptrdiff_t c) {
        if (kHalvesAbove1024 && 4 * c > 1024)
            avxLastPass<kFused, true, AvxOut::kInterleaved>(work, out, run, c);
        else
            avxLastPass<kFused, false, AvxOut::kInterleaved>(work, out, run, c);
    }
    static void lastQuad(const double* work, double* out, const double* run, ptrdiff_t c) {
        avxLastPass<kFused, false, AvxOut::kQuadSplit>(work, out, run, c);
    }
};

}  // namespace
