// Bit-reversal permutations with 16-byte moves (SSE2), shared by the variants' permutation
// kernels. Points move as opaque 16-byte units, so every permutation is exact.
//
// Tiled method (whole arrays, with the full bit-reversal table): the array seen as 4 rows of
// n/4 points; tile j is rows 0..3 x columns 4j..4j+3. Point (r, 4j + t) belongs at
// (rev2(t), 4*rev(j) + rev2(r)), so tile j trades places with tile rev(j) = table[j]/8,
// transposed with both indices reversed over 2 bits.
//
// The 1024-point blocks of the large orders are permuted by the swap-list walk of
// fft/swap_list.h, the one the pt and sm whole-array permutations use.
// Internal linkage: included by variant units.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fft/kernels/sse/sse_complex.h"
#include "fft/swap_list.h"
#include "primitives/vsp_types.h"

namespace {

constexpr int kRev2[4] = {0, 2, 1, 3};

// The copy walks destination tiles (sequential writes, scattered reads) above this many
// points, source tiles below.
constexpr ptrdiff_t kTiledCopyWalksDestinationAbove = 32768;

struct FftTile {
    __m128d v[4][4];  // [row][column within the tile]
};

template <bool kAligned>
inline FftTile fftLoadTile(const double* d, ptrdiff_t rowDoubles, ptrdiff_t tile) {
    FftTile t;
    const double* base = d + 8 * tile;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.v[r][c] = fftLoad<kAligned>(base + r * rowDoubles + 2 * c);
    return t;
}

// Writes `from` into tile `tile`: new(r, c) = from(rev2(c), rev2(r)).
template <bool kAligned>
inline void fftStoreTileReversed(double* d, ptrdiff_t rowDoubles, ptrdiff_t tile,
                                 const FftTile& from) {
    double* base = d + 8 * tile;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            fftStore<kAligned>(base + r * rowDoubles + 2 * c, from.v[kRev2[c]][kRev2[r]]);
}

inline void fftSwapPoints(double* d, ptrdiff_t i, ptrdiff_t j) {
    const __m128d a = _mm_loadu_pd(d + 2 * i), b = _mm_loadu_pd(d + 2 * j);
    _mm_storeu_pd(d + 2 * i, b);
    _mm_storeu_pd(d + 2 * j, a);
}

// n = 8 and n < 4 by plain exchanges; n = 4 exchanges points 1 and 2.
inline void fftBitRevTiny(double* d, ptrdiff_t n) {
    if (n == 4) fftSwapPoints(d, 1, 2);
    if (n == 8) {
        fftSwapPoints(d, 1, 4);
        fftSwapPoints(d, 3, 6);
    }
}

template <bool kAligned>
inline void fftTiledInPlace(double* d, ptrdiff_t n, const int32_t* table) {
    const ptrdiff_t row = 2 * (n / 4);
    for (ptrdiff_t j = n / 16 - 1; j >= 0; --j) {
        const ptrdiff_t p = table[j] / 8;
        if (p < j) continue;  // exchanged when the walk stood at p
        const FftTile a = fftLoadTile<kAligned>(d, row, j);
        if (p == j) {
            fftStoreTileReversed<kAligned>(d, row, j, a);
            continue;
        }
        const FftTile b = fftLoadTile<kAligned>(d, row, p);
        fftStoreTileReversed<kAligned>(d, row, p, a);
        fftStoreTileReversed<kAligned>(d, row, j, b);
    }
}

template <bool kAligned>
inline void fftTiledCopy(const double* s, double* d, ptrdiff_t n, const int32_t* table) {
    const ptrdiff_t row = 2 * (n / 4);
    const bool byDestination = n > kTiledCopyWalksDestinationAbove;
    for (ptrdiff_t j = n / 16 - 1; j >= 0; --j) {
        const ptrdiff_t p = table[j] / 8;
        if (byDestination)
            fftStoreTileReversed<kAligned>(d, row, j, fftLoadTile<kAligned>(s, row, p));
        else
            fftStoreTileReversed<kAligned>(d, row, p, fftLoadTile<kAligned>(s, row, j));
    }
}

inline void fftBitRevTiledInPlace(Vsp64fc* data, int32_t n, const int32_t* table) {
    double* d = reinterpret_cast<double*>(data);
    if (n < 16)
        fftBitRevTiny(d, n);
    else if (fftAligned16(d))
        fftTiledInPlace<true>(d, n, table);
    else
        fftTiledInPlace<false>(d, n, table);
}

inline void fftBitRevTiledCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* table) {
    const double* s = reinterpret_cast<const double*>(src);
    double* d = reinterpret_cast<double*>(dst);
    if (n < 16) {
        for (ptrdiff_t i = 0; i < n; ++i) _mm_storeu_pd(d + 2 * i, _mm_loadu_pd(s + 2 * i));
        fftBitRevTiny(d, n);
    } else if (fftAligned16(s) && fftAligned16(d)) {
        fftTiledCopy<true>(s, d, n, table);
    } else {
        fftTiledCopy<false>(s, d, n, table);
    }
}

}  // namespace

// The three permutation entries of a variant with the full table (sa, sb, sc, va, vb): whole
// arrays in tiles, in place and by copy, and the 1024-point blocks by the swap-list walk.
#define TOLVANE_FFT_TILED_BITREV(prefix)                                                  \
    extern "C" {                                                                          \
    void prefix##_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev) {  \
        fftBitRevTiledInPlace(data, n, bitRev);                                           \
    }                                                                                     \
    void prefix##_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n,           \
                                   const int32_t* bitRev) {                               \
        fftBitRevTiledCopy(src, dst, n, bitRev);                                          \
    }                                                                                     \
    void prefix##_ownFftBitRevBlock(Vsp64fc* block, int32_t n, const int32_t* swapList) { \
        fftSwapListWalkInPlace(block, n, swapList);                                       \
    }                                                                                     \
    }
