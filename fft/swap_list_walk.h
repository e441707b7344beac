// The two walks of a swap list (built by the swap-list builders of table_builders.h) over a
// whole array, shared by the portable and sm permutations. Points move as opaque 16-byte
// units whatever their alignment, so the permutation is exact. Internal linkage: variant
// units include this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fft/bitrev_count.h"
#include "primitives/vsp_types.h"

namespace {

inline void fftExchange(Vsp64fc* a, Vsp64fc* b) {
    const Vsp64fc t = *a;
    *a = *b;
    *b = t;
}

// In place: afterwards point p holds what point rev_K(p) held, n = 2^K. Point n = u*n/2 +
// 2k + v goes to v*n/2 + 2*rev_(K-2)(k) + u, so the four points of quad k trade places with
// the four of its partner. n below 4 is left alone.
inline void fftSwapListWalkInPlace(Vsp64fc* data, int32_t n, const int32_t* list) {
    if (n < 4) return;
    const ptrdiff_t half = n / 2;
    const FftSwapListCounts counts = fftSwapListCounts(fftOrderOf(n));
    const int32_t* e = list;
    for (int64_t p = 0; p < counts.pairs; ++p, e += 2) {
        const ptrdiff_t i = e[0] / 2;
        const ptrdiff_t j = e[1] / 2;
        fftExchange(data + i, data + j);
        fftExchange(data + i + 1, data + half + j);
        fftExchange(data + half + i, data + j + 1);
        fftExchange(data + half + i + 1, data + half + j + 1);
    }
    // The entry that ends the pairs stands for quad 0; then the singles.
    fftExchange(data + 1, data + half);
    ++e;
    for (int64_t k = 0; k < counts.singles; ++k, ++e) {
        const ptrdiff_t i = e[0] / 2;
        fftExchange(data + i + 1, data + half + i);
    }
}

// dst[rev_K(p)] = src[p] for every p; the arrays must not overlap. Below 4 points the
// permutation is the identity and the points are copied straight through.
inline void fftSwapListWalkCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* list) {
    if (n < 4) {
        for (int32_t p = 0; p < n; ++p) dst[p] = src[p];
        return;
    }
    const ptrdiff_t half = n / 2;
    const auto quad = [&](ptrdiff_t i, ptrdiff_t j) {
        dst[j] = src[i];
        dst[j + 1] = src[half + i];
        dst[half + j] = src[i + 1];
        dst[half + j + 1] = src[half + i + 1];
    };
    const FftSwapListCounts counts = fftSwapListCounts(fftOrderOf(n));
    const int32_t* e = list;
    for (int64_t p = 0; p < counts.pairs; ++p, e += 2) {
        quad(e[0] / 2, e[1] / 2);
        quad(e[1] / 2, e[0] / 2);
    }
    quad(0, 0);
    ++e;
    for (int64_t k = 0; k < counts.singles; ++k, ++e) quad(e[0] / 2, e[0] / 2);
}

}  // namespace
