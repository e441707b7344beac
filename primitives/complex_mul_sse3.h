// Complex multiply and multiply-accumulate with the SSE3 duplicate and add-subtract
// operations (sb, sm, sc; compiled with -mavx also the va 128-bit multiply), and the
// byte-wise conjugate of sb to vb. Internal linkage: included by variant units.
#pragma once

#include <pmmintrin.h>
#include <xmmintrin.h>

#include "primitives/complex_mul_sse2.h"

namespace {

// Above this many elements the three vectors of a multiply span more than 1 MiB, and the
// products are stored around the cache.
constexpr size_t kSse3MulStreamCount = 21845;

// (ar*br - ai*bi, ai*br + ar*bi): the add-subtract takes the second lane's sum in this
// order, which is the one the sb, sm and sc multiply-accumulate keeps.
inline __m128d productSse3(__m128d a, __m128d b) {
    const __m128d t1 = _mm_mul_pd(a, _mm_movedup_pd(b));                            // ar*br, ai*br
    const __m128d t2 = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), _mm_unpackhi_pd(b, b));  // ai*bi, ar*bi
    return _mm_addsub_pd(t1, t2);
}

// Two elements per step, both read before either is stored, then a last odd one.
template <ProductStore kStore>
inline void sse3MulLoop(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    size_t i = 0;
    for (; i + 2 <= len; i += 2) {
        const __m128d p0 = productSse3(loadElement(s1 + i), loadElement(s2 + i));
        const __m128d p1 = productSse3(loadElement(s1 + i + 1), loadElement(s2 + i + 1));
        storeProduct<kStore>(d + i, p0);
        storeProduct<kStore>(d + i + 1, p1);
    }
    if (i < len) storeProduct<kStore>(d + i, productSse3(loadElement(s1 + i), loadElement(s2 + i)));
}

// The sb and sm multiply. Streaming stores need an aligned destination and at least one
// aligned source; they end with a store fence, so the products are visible to any thread
// that synchronises with the caller afterwards.
inline void sse3MulKernel(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    if (!aligned16(d)) {
        sse3MulLoop<ProductStore::kBy8>(s1, s2, d, len);
    } else if (len > kSse3MulStreamCount && (aligned16(s1) || aligned16(s2))) {
        sse3MulLoop<ProductStore::kStreaming>(s1, s2, d, len);
        _mm_sfence();
    } else {
        sse3MulLoop<ProductStore::kAligned>(s1, s2, d, len);
    }
}

// The sb, sm and sc multiply-accumulate: re = (ar*br + dr) - ai*bi,
// im = (ai*br + di) + ar*bi; two elements per step, then a last odd one.
inline __m128d accumulateSse3(__m128d a, __m128d b, __m128d d) {
    const __m128d t1 = _mm_mul_pd(a, _mm_movedup_pd(b));                            // ar*br, ai*br
    const __m128d t2 = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), _mm_unpackhi_pd(b, b));  // ai*bi, ar*bi
    return _mm_addsub_pd(_mm_add_pd(t1, d), t2);
}

inline void sse3MulAccumulateKernel(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    double* out = reinterpret_cast<double*>(d);
    size_t i = 0;
    for (; i + 2 <= len; i += 2) {
        const __m128d r0 =
            accumulateSse3(loadElement(s1 + i), loadElement(s2 + i), loadElement(d + i));
        const __m128d r1 = accumulateSse3(loadElement(s1 + i + 1), loadElement(s2 + i + 1),
                                          loadElement(d + i + 1));
        _mm_storeu_pd(out + 2 * i, r0);
        _mm_storeu_pd(out + 2 * i + 2, r1);
    }
    if (i < len) {
        _mm_storeu_pd(out + 2 * i,
                      accumulateSse3(loadElement(s1 + i), loadElement(s2 + i), loadElement(d + i)));
    }
}

// Conjugate of sb to vb: the top bit of each element's last byte is the sign of its
// imaginary part. Eight elements per step, fetching 256 bytes ahead.
inline void conjugateByBytes(Vsp64fc* v, size_t len) {
    uint8_t* signByte = reinterpret_cast<uint8_t*>(v) + 15;
    size_t i = 0;
    for (; i + 8 <= len; i += 8, signByte += 128) {
        _mm_prefetch(reinterpret_cast<const char*>(addressOf(signByte) + 256), _MM_HINT_T0);
        for (int k = 0; k < 8; ++k) signByte[16 * k] ^= 0x80;
    }
    for (; i < len; ++i, signByte += 16) *signByte ^= 0x80;
}

}  // namespace
