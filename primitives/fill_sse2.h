// The 16-byte set algorithms: the sa kernels, and compiled with -mavx the same algorithms
// in VEX-encoded 128-bit instructions for va. Internal linkage: included by variant units.
#pragma once

#include <emmintrin.h>

#include "primitives/cpu_features.h"
#include "primitives/unaligned_access.h"

namespace {

// Above this many doubles (1 MiB) a fill asks whether it outgrows the largest cache.
constexpr size_t kSet64LargeCount = 0x20000;
// Above this many complex doubles (1 MiB) likewise.
constexpr size_t kSet128LargeCount = 0x10000;

inline __m128i* at(uint8_t* p) { return reinterpret_cast<__m128i*>(p); }

// n bytes (a multiple of 8) from a 16-byte boundary: 64-byte blocks, 16-byte stores, then a
// last 8-byte store.
inline void sse2StoreRun(__m128i v, uint8_t* p, size_t n) {
    for (; n >= 64; n -= 64, p += 64) {
        _mm_store_si128(at(p), v);
        _mm_store_si128(at(p + 16), v);
        _mm_store_si128(at(p + 32), v);
        _mm_store_si128(at(p + 48), v);
    }
    for (; n >= 16; n -= 16, p += 16) _mm_store_si128(at(p), v);
    if (n != 0) storeLow8(p, v);
}

// len 8-byte units from a multiple of 8; both halves of v hold the unit.
inline void sse2Set64Units(__m128i v, uint8_t* p, size_t len) {
    if (len > kSet64LargeCount) {
        if ((addressOf(p) & 8) != 0) {
            storeLow8(p, v);
            p += 8;
            --len;
        }
        const int32_t cacheBytes = ownDescriptorCacheSize();
        if (cacheBytes != -1 && len > (static_cast<uint32_t>(cacheBytes) >> 3)) {
            for (; len >= 2; len -= 2, p += 16) _mm_stream_si128(at(p), v);
            _mm_sfence();
            if (len != 0) storeLow8(p, v);
            return;
        }
        sse2StoreRun(v, p, len * 8);
        return;
    }
    size_t n = len * 8;
    if (n == 8) {
        storeLow8(p, v);
        return;
    }
    // One unaligned pair at the front; the aligned run then starts at the next 16-byte
    // boundary, rewriting the second element when the first ended 8 bytes short of it.
    _mm_storeu_si128(at(p), v);
    const size_t step = 16 - (addressOf(p) & 8);
    sse2StoreRun(v, p + step, n - step);
}

inline void sse2Set64(double value, double* dst, size_t len) {
    uint8_t* p = reinterpret_cast<uint8_t*>(dst);
    __m128i v = _mm_loadu_si64(&value);
    if ((addressOf(p) & 3) != 0) {
        for (; len != 0; --len, p += 8) storeLow8(p, v);
        return;
    }
    if ((addressOf(p) & 4) != 0) {
        // The first and the last element directly; between them the vector is a run of
        // 8-byte units from its fifth byte, each the value with its 32-bit halves exchanged.
        storeLow8(p, v);
        storeLow8(p + 8 * (len - 1), v);
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 0, 1));
        p += 4;
        if (--len == 0) return;
    }
    sse2Set64Units(_mm_unpacklo_epi64(v, v), p, len);
}

inline void sse2Set128(Vsp64fc value, Vsp64fc* dst, size_t len) {
    uint8_t* p = reinterpret_cast<uint8_t*>(dst);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&value));
    if ((addressOf(p) & 7) != 0) {
        for (; len != 0; --len, p += 16) _mm_storeu_si128(at(p), v);
        return;
    }
    if ((addressOf(p) & 8) != 0) {
        // The real part first and the imaginary part last; between them 16-byte units
        // {imaginary, real} from the ninth byte.
        storeLow8(p, v);
        storeLow8(p + 16 * len - 8, _mm_unpackhi_epi64(v, v));
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
        p += 8;
        if (--len == 0) return;
    }
    if (len > kSet128LargeCount) {
        const int32_t cacheBytes = ownDescriptorCacheSize();
        if (cacheBytes != -1 && len > (static_cast<uint32_t>(cacheBytes) >> 4)) {
            for (; len != 0; --len, p += 16) _mm_stream_si128(at(p), v);
            _mm_sfence();
            return;
        }
    }
    sse2StoreRun(v, p, len * 16);
}

}  // namespace
