// The va and vb complex multiply-accumulate: re = (ar*br - ai*bi) + dr,
// im = (ai*br + ar*bi) + di, two elements to a 256-bit register. va moves each register as
// two 128-bit halves, vb whole. Internal linkage: included by variant units.
#pragma once

#include <immintrin.h>

#include "primitives/unaligned_access.h"
#include "primitives/vsp_types.h"

namespace {

// Above this many bytes in the three vectors together (32 KiB) the loop prefetches.
constexpr size_t kMulAccumulatePrefetchBytes = 32768;
// Prefetch distance: 256 bytes, 16 elements.
constexpr size_t kMulAccumulatePrefetchElements = 16;

template <bool kWhole>
inline __m256d loadTwo(const Vsp64fc* p) {
    const double* d = reinterpret_cast<const double*>(p);
    if constexpr (kWhole) return _mm256_loadu_pd(d);
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(d)), _mm_loadu_pd(d + 2), 1);
}

template <bool kWhole>
inline void storeTwo(Vsp64fc* p, __m256d v) {
    double* d = reinterpret_cast<double*>(p);
    if constexpr (kWhole) {
        _mm256_storeu_pd(d, v);
    } else {
        _mm_storeu_pd(d, _mm256_castpd256_pd128(v));
        _mm_storeu_pd(d + 2, _mm256_extractf128_pd(v, 1));
    }
}

template <bool kWhole>
inline void accumulateTwo(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d) {
    const __m256d a = loadTwo<kWhole>(s1), b = loadTwo<kWhole>(s2);
    const __m256d t1 = _mm256_mul_pd(a, _mm256_movedup_pd(b));  // ar*br, ai*br
    const __m256d t2 =
        _mm256_mul_pd(_mm256_permute_pd(a, 0x5), _mm256_permute_pd(b, 0xF));  // ai*bi, ar*bi
    storeTwo<kWhole>(d, _mm256_add_pd(_mm256_addsub_pd(t1, t2), loadTwo<kWhole>(d)));
}

inline void accumulateOne(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d) {
    double* out = reinterpret_cast<double*>(d);
    const __m128d a = _mm_loadu_pd(reinterpret_cast<const double*>(s1));
    const __m128d b = _mm_loadu_pd(reinterpret_cast<const double*>(s2));
    const __m128d t1 = _mm_mul_pd(a, _mm_movedup_pd(b));
    const __m128d t2 = _mm_mul_pd(_mm_permute_pd(a, 0x1), _mm_permute_pd(b, 0x3));
    _mm_storeu_pd(out, _mm_add_pd(_mm_addsub_pd(t1, t2), _mm_loadu_pd(out)));
}

inline void prefetchAhead(const void* p) {
    _mm_prefetch(reinterpret_cast<const char*>(addressOf(p) + 16 * kMulAccumulatePrefetchElements),
                 _MM_HINT_T0);
}

// Elements [i, len) after the head: blocks of 8 and one of 4 without prefetch, blocks of 4
// fetching 256 bytes ahead with it.
template <bool kWhole>
inline size_t mulAccumulateBlocks(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t i,
                                  size_t len) {
    if (48 * len <= kMulAccumulatePrefetchBytes) {
        for (; i + 8 <= len; i += 8) {
            for (size_t k = 0; k < 8; k += 2)
                accumulateTwo<kWhole>(s1 + i + k, s2 + i + k, d + i + k);
        }
        if (i + 4 <= len) {
            accumulateTwo<kWhole>(s1 + i, s2 + i, d + i);
            accumulateTwo<kWhole>(s1 + i + 2, s2 + i + 2, d + i + 2);
            i += 4;
        }
        return i;
    }
    for (; i + 4 <= len; i += 4) {
        prefetchAhead(s1 + i);
        prefetchAhead(s2 + i);
        prefetchAhead(d + i);
        accumulateTwo<kWhole>(s1 + i, s2 + i, d + i);
        accumulateTwo<kWhole>(s1 + i + 2, s2 + i + 2, d + i + 2);
    }
    return i;
}

template <bool kWhole>
inline void avxMulAccumulate(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    size_t i = 0;
    // A head of 1 to 3 elements brings a 16-byte-aligned destination to a 64-byte boundary.
    if (const size_t offset = addressOf(d) & 63; offset >= 16) {
        const size_t head = 4 - offset / 16 < len ? 4 - offset / 16 : len;
        if (head >= 2) {
            accumulateTwo<kWhole>(s1, s2, d);
            i = 2;
        }
        if ((head & 1) != 0) {
            accumulateOne(s1 + i, s2 + i, d + i);
            ++i;
        }
    }
    i = mulAccumulateBlocks<kWhole>(s1, s2, d, i, len);
    if (i + 2 <= len) {
        accumulateTwo<kWhole>(s1 + i, s2 + i, d + i);
        i += 2;
    }
    if (i < len) accumulateOne(s1 + i, s2 + i, d + i);
}

}  // namespace
