// The SSE power-spectrum and scaling kernels: SSE2 for sa, with the SSE3 unaligned and
// duplicating loads for sb, sm and sc (and the va and vb power spectrum, compiled with AVX).
// Internal linkage: included by variant units.
#pragma once

#include <pmmintrin.h>
#include <xmmintrin.h>

#include "primitives/power_scale_body.h"

namespace {

// The scaling prefetches when its blocks cover more than this many elements: 512 KiB in sa,
// 1 MiB in sb, sm and sc.
constexpr size_t kSse2ScalePrefetchCount = 65536;
constexpr size_t kSse3ScalePrefetchCount = 131072;

template <bool kAligned, bool kSse3Loads>
inline __m128d loadTwoDoubles(const double* p) {
    if constexpr (kAligned) {
        return _mm_load_pd(p);
    } else if constexpr (kSse3Loads) {
        return _mm_castsi128_pd(_mm_lddqu_si128(reinterpret_cast<const __m128i*>(p)));
    } else {
        return _mm_loadu_pd(p);
    }
}

template <bool kAligned>
inline void storeTwoDoubles(double* p, __m128d v) {
    if constexpr (kAligned) {
        _mm_store_pd(p, v);
    } else {
        _mm_storeu_pd(p, v);
    }
}

// Blocks of 8 elements: 16 squares in eight multiplies, regrouped into (re0^2, re1^2) and
// (im0^2, im1^2) and added.
template <bool kAligned, bool kSse3Loads>
inline void magSquaredBlocks(const double* src, double* dst, size_t blocks) {
    for (; blocks != 0; --blocks, src += 16, dst += 8) {
        for (int k = 0; k < 4; ++k) {
            const __m128d x0 = loadTwoDoubles<kAligned, kSse3Loads>(src + 4 * k);
            const __m128d x1 = loadTwoDoubles<kAligned, kSse3Loads>(src + 4 * k + 2);
            const __m128d s0 = _mm_mul_pd(x0, x0), s1 = _mm_mul_pd(x1, x1);
            storeTwoDoubles<kAligned>(dst + 2 * k,
                                      _mm_add_pd(_mm_unpacklo_pd(s0, s1), _mm_unpackhi_pd(s0, s1)));
        }
    }
}

template <bool kSse3Loads>
inline void sseMagSquared(const Vsp64fc* src, double* dst, size_t len) {
    const double* s = reinterpret_cast<const double*>(src);
    const size_t blocks = len / 8;
    if (aligned16(src) && aligned16(dst)) {
        magSquaredBlocks<true, kSse3Loads>(s, dst, blocks);
    } else {
        magSquaredBlocks<false, kSse3Loads>(s, dst, blocks);
    }
    const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    for (size_t i = 8 * blocks; i < len; ++i) storeDouble(out + 8 * i, magSquaredOne(in + 16 * i));
}

// Scaling kernel of sa (SSE2) and of sb, sm and sc (SSE3 duplicate-load of the factor).
template <bool kSse3Loads>
inline void sseScale(double value, double* v, size_t len) {
    uint8_t* p = reinterpret_cast<uint8_t*>(v);
    if (len < 5) {
        for (; len != 0; --len, p += 8) scaleOne(p, value);
        return;
    }
    __m128d f;
    if constexpr (kSse3Loads) {
        f = _mm_loaddup_pd(&value);
    } else {
        f = _mm_set1_pd(value);
    }
    const bool by8 = (addressOf(p) & 7) != 0;
    if (!by8 && (addressOf(p) & 8) != 0) {
        scaleOne(p, value);
        p += 8;
        --len;
    }
    const bool prefetch =
        (len & ~size_t{3}) > (kSse3Loads ? kSse3ScalePrefetchCount : kSse2ScalePrefetchCount);
    for (; len >= 4; len -= 4, p += 32) {
        if (prefetch) _mm_prefetch(reinterpret_cast<const char*>(addressOf(p) + 32), _MM_HINT_NTA);
        double* d = reinterpret_cast<double*>(p);
        if (by8) {
            storePairBy8(d, _mm_mul_pd(loadPairBy8(d), f));
            storePairBy8(d + 2, _mm_mul_pd(loadPairBy8(d + 2), f));
        } else {
            _mm_store_pd(d, _mm_mul_pd(_mm_load_pd(d), f));
            _mm_store_pd(d + 2, _mm_mul_pd(_mm_load_pd(d + 2), f));
        }
    }
    for (; len != 0; --len, p += 8) scaleOne(p, value);
}

}  // namespace
