// The 128-bit move kernel of the sb, sm and sc variants, which the va variant also builds in
// VEX-encoded form. 64-byte blocks when both addresses lie on 16-byte boundaries, else 32-byte
// blocks stored on 16-byte boundaries of the destination (or of its end); every load of a
// block precedes its stores.
#pragma once

#include <emmintrin.h>

#include "primitives/copy_kernels.h"

namespace {
namespace sse_move {

inline __m128i loadA(const uint8_t* s) { return _mm_load_si128((const __m128i*)s); }
inline __m128i loadHalves(const uint8_t* s) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)s),
                              _mm_loadl_epi64((const __m128i*)(s + 8)));
}
inline __m128i loadWords(const uint8_t* s) {
    return _mm_setr_epi32(static_cast<int>(load4(s)), static_cast<int>(load4(s + 4)),
                          static_cast<int>(load4(s + 8)), static_cast<int>(load4(s + 12)));
}
inline void storeA(uint8_t* d, __m128i v) { _mm_store_si128((__m128i*)d, v); }

inline void piece32(const uint8_t* s, uint8_t* d) {
    const uint64_t a = load8(s), b = load8(s + 8), c = load8(s + 16), e = load8(s + 24);
    store8(d, a);
    store8(d + 8, b);
    store8(d + 16, c);
    store8(d + 24, e);
}
inline void piece16(const uint8_t* s, uint8_t* d) {
    const uint64_t a = load8(s), b = load8(s + 8);
    store8(d, a);
    store8(d + 8, b);
}

// Below 64 bytes (or the rest of a block loop) from the front by the bits of n.
inline void frontBits(const uint8_t* s, uint8_t* d, size_t n) {
    if (n & 32) piece32(s, d), s += 32, d += 32;
    if (n & 16) piece16(s, d), s += 16, d += 16;
    if (n & 8) copy8(s, d), s += 8, d += 8;
    if (n & 4) copy4(s, d), s += 4, d += 4;
    if (n & 2) copy2(s, d), s += 2, d += 2;
    if (n & 1) *d = *s;
}

// Below 64 bytes from the ends se and de down, the smallest piece first.
inline void endBits(const uint8_t* se, uint8_t* de, size_t n) {
    if (n & 1) *--de = *--se;
    if (n & 2) copy2(se -= 2, de -= 2);
    if (n & 4) copy4(se -= 4, de -= 4);
    if (n & 8) copy8(se -= 8, de -= 8);
    if (n & 16) piece16(se -= 16, de -= 16);
    if (n & 32) piece32(se -= 32, de -= 32);
}

inline void block64(const uint8_t* s, uint8_t* d) {
    const __m128i a = loadA(s), b = loadA(s + 16), c = loadA(s + 32), e = loadA(s + 48);
    storeA(d, a);
    storeA(d + 16, b);
    storeA(d + 32, c);
    storeA(d + 48, e);
}

// Source below destination, both on 16-byte boundaries.
void backwardAligned(const uint8_t* se, uint8_t* de, size_t n) {
    if (n & 1) *--de = *--se;
    if (n & 2) copy2(se -= 2, de -= 2);
    if (n & 4) copy4(se -= 4, de -= 4);
    if (n & 8) copy8(se -= 8, de -= 8);
    if (n & 16) storeA(de -= 16, loadA(se -= 16));
    if (n & 32) {
        se -= 32;
        de -= 32;
        const __m128i a = loadA(se), b = loadA(se + 16);
        storeA(de, a);
        storeA(de + 16, b);
    }
    for (size_t blocks = n / 64; blocks != 0; --blocks) {
        se -= 64;
        de -= 64;
        block64(se, de);
    }
}

template <__m128i (*kLoad)(const uint8_t*)>
void backwardBlocks(const uint8_t* se, uint8_t* de, size_t n) {
    for (; n >= 32; n -= 32) {
        se -= 32;
        de -= 32;
        const __m128i a = kLoad(se), b = kLoad(se + 16);
        storeA(de, a);
        storeA(de + 16, b);
    }
    if (n >= 16) {
        storeA(de -= 16, loadHalves(se -= 16));
        n -= 16;
    }
    if (n >= 8) copy8(se -= 8, de -= 8), n -= 8;
    if (n >= 4) copy4(se -= 4, de -= 4), n -= 4;
    if (n >= 2) copy2(se -= 2, de -= 2), n -= 2;
    if (n >= 1) *--de = *--se;
}

// Source below destination, not both aligned: the destination end is brought to a 16-byte
// boundary first.
void backwardAssembled(const uint8_t* se, uint8_t* de, size_t n) {
    if (addressOf(de) & 1) *--de = *--se, n -= 1;
    if (addressOf(de) & 2) copy2(se -= 2, de -= 2), n -= 2;
    if (addressOf(de) & 4) copy4(se -= 4, de -= 4), n -= 4;
    if (addressOf(de) & 8) copy8(se -= 8, de -= 8), n -= 8;
    if ((addressOf(se) & 15) == 0) {
        backwardBlocks<loadA>(se, de, n);
    } else if ((addressOf(se) & 7) == 4) {
        backwardBlocks<loadWords>(se, de, n);
    } else {
        backwardBlocks<loadHalves>(se, de, n);
    }
}

// Source above destination, both on 16-byte boundaries.
void forwardAligned(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 64; s += 64, d += 64, n -= 64) block64(s, d);
    if (n & 32) {
        const __m128i a = loadA(s), b = loadA(s + 16);
        storeA(d, a);
        storeA(d + 16, b);
        s += 32;
        d += 32;
    }
    if (n & 16) storeA(d, loadA(s)), s += 16, d += 16;
    if (n & 8) copy8(s, d), s += 8, d += 8;
    if (n & 4) copy4(s, d), s += 4, d += 4;
    if (n & 2) copy2(s, d), s += 2, d += 2;
    if (n & 1) *d = *s;
}

template <__m128i (*kLoad)(const uint8_t*)>
void forwardBlocks(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 32; s += 32, d += 32, n -= 32) {
        const __m128i a = kLoad(s), b = kLoad(s + 16);
        storeA(d, a);
        storeA(d + 16, b);
    }
    if (n & 16) storeA(d, loadHalves(s)), s += 16, d += 16;
    if (n & 8) copy8(s, d), s += 8, d += 8;
    if (n & 4) copy4(s, d), s += 4, d += 4;
    if (n & 2) copy2(s, d), s += 2, d += 2;
    if (n & 1) *d = *s;
}

// Source above destination, not both aligned: the destination is brought to a 16-byte
// boundary first.
void forwardAssembled(const uint8_t* s, uint8_t* d, size_t n) {
    if (addressOf(d) & 1) *d++ = *s++, n -= 1;
    if (addressOf(d) & 2) copy2(s, d), s += 2, d += 2, n -= 2;
    if (addressOf(d) & 4) copy4(s, d), s += 4, d += 4, n -= 4;
    if (addressOf(d) & 8) copy8(s, d), s += 8, d += 8, n -= 8;
    if ((addressOf(s) & 15) == 0) {
        forwardBlocks<loadA>(s, d, n);
    } else if ((addressOf(s) & 7) == 4) {
        forwardBlocks<loadWords>(s, d, n);
    } else {
        forwardBlocks<loadHalves>(s, d, n);
    }
}

inline void moveBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (addressOf(s) == addressOf(d)) return;
    const bool below = addressOf(s) < addressOf(d);
    if (n < 64) {
        if (below) {
            endBits(s + n, d + n, n);
        } else {
            frontBits(s, d, n);
        }
        return;
    }
    const bool bothAligned = ((addressOf(s) | addressOf(d)) & 15) == 0;
    if (below) {
        if (bothAligned) {
            backwardAligned(s + n, d + n, n);
        } else {
            backwardAssembled(s + n, d + n, n);
        }
    } else if (bothAligned) {
        forwardAligned(s, d, n);
    } else {
        forwardAssembled(s, d, n);
    }
}

}  // namespace sse_move
}  // namespace
