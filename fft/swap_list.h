// The swap list of order K, the bit-reversal table of the pt and sm records and of the
// 1024-point blocks of every variant's large orders: for every k in 1..2^(K-2) - 1 with
// k < k' = rev_(K-2)(k), in increasing k, the pair 4k, 4k'; then a 0 (which also stands for
// the self-reversed k = 0); then 4k for every other self-reversed k in decreasing k; then a
// final 0: 2^(K-2) + 1 int32 entries. An entry 4k stands for the quad of points 2k, 2k+1,
// n/2+2k, n/2+2k+1 (entries count doubles).
//
// Its builder, and the two walks that permute a whole array or a block by it. The walks
// count entries rather than stop at the zero that ends each section, so a damaged list
// cannot send them past its end; points move as opaque 16-byte units whatever their
// alignment, so every permutation is exact. Internal linkage: variant units include this
// header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fft/spec.h"
#include "fft/twiddle_lookup.h"
#include "primitives/vsp_types.h"

namespace {

struct FftSwapListCounts {
    int64_t pairs;    // pairs (4k, 4k') with k < k'
    int64_t singles;  // singles 4k with k = k' > 0 (k = 0 is the entry that ends the pairs)
};

// For quads k < 2^bits: the palindromes of `bits` bits number 2^ceil(bits/2), k = 0 among
// them; every other quad belongs to exactly one pair.
inline FftSwapListCounts fftSwapListCounts(int32_t order) {
    const int32_t bits = order - 2;
    const int64_t quads = int64_t{1} << bits;
    const int64_t palindromes = int64_t{1} << ((bits + 1) / 2);
    return {(quads - palindromes) / 2, palindromes - 1};
}

inline int32_t fftOrderOf(int64_t n) { return 63 - __builtin_clzll(static_cast<uint64_t>(n)); }

// Writes the list at `at` (nothing for K < 2) and returns its end rounded up to 64 bytes.
// The pt, sm, va and vb builders all take these steps.
inline uint8_t* fftBuildSwapList(int32_t order, uint8_t* at) {
    if (order < 2) return at;
    auto* t = reinterpret_cast<int32_t*>(at);
    const int32_t bits = order - 2;
    const int64_t quads = int64_t{1} << bits;
    int64_t front = 0;
    int64_t back = quads - 1;
    int64_t rev = 0;
    for (int64_t k = 1; k < quads; ++k) {
        rev = fftNextReversed(rev, bits);
        if (k < rev) {
            t[front++] = static_cast<int32_t>(4 * k);
            t[front++] = static_cast<int32_t>(4 * rev);
        } else if (k == rev) {
            t[back--] = static_cast<int32_t>(4 * k);
        }
    }
    t[front] = 0;
    t[quads] = 0;
    return fftA64(reinterpret_cast<uint8_t*>(t + quads + 1));
}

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
