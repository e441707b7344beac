// Helpers shared by the copy and move units of every processor variant. Everything here has
// internal linkage, so each variant unit holds its own copy built with its own flags.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "primitives/copy.h"
#include "primitives/cpu_features.h"
#include "primitives/vsp_types.h"

namespace {

using ByteKernel = void(const void*, void*, size_t);

// The checks of every copy and move body: pointers before the count, the source first, and
// nothing written on an error. The byte count is formed in size_t: in 32 bits a vector of
// 2^31 bytes or more would wrap to a short or negative count.
template <size_t kElementBytes>
inline VspStatus checkedBytes(const void* src, void* dst, int32_t len, ByteKernel* kernel) {
    if (src == nullptr || dst == nullptr) return vspStatusNullPointer;
    if (len <= 0) return vspStatusBadLength;
    kernel(src, dst, static_cast<size_t>(len) * kElementBytes);
    return vspStatusOk;
}

inline uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Scalar pieces of any alignment; each is one load or one store.
inline uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t load4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t load2(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void store4(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store2(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

inline void copy8(const uint8_t* s, uint8_t* d) { store8(d, load8(s)); }
inline void copy4(const uint8_t* s, uint8_t* d) { store4(d, load4(s)); }
inline void copy2(const uint8_t* s, uint8_t* d) { store2(d, load2(s)); }

// 32 and 16 bytes in 8-byte pieces, every load made before the first store.
inline void copy32By8(const uint8_t* s, uint8_t* d) {
    const uint64_t a = load8(s), b = load8(s + 8), c = load8(s + 16), e = load8(s + 24);
    store8(d, a);
    store8(d + 8, b);
    store8(d + 16, c);
    store8(d + 24, e);
}
inline void copy16By8(const uint8_t* s, uint8_t* d) {
    const uint64_t a = load8(s), b = load8(s + 8);
    store8(d, a);
    store8(d + 8, b);
}

// Bits 3 to 0 of n (8, 4, 2 and 1 bytes) from the front.
inline void copyLowBitsFront(const uint8_t* s, uint8_t* d, size_t n) {
    if (n & 8) copy8(s, d), s += 8, d += 8;
    if (n & 4) copy4(s, d), s += 4, d += 4;
    if (n & 2) copy2(s, d), s += 2, d += 2;
    if (n & 1) *d = *s;
}

// Bits 0 to 3 of n from the ends se and de down, the smallest piece first.
inline void copyLowBitsBack(const uint8_t* se, uint8_t* de, size_t n) {
    if (n & 1) *--de = *--se;
    if (n & 2) copy2(se -= 2, de -= 2);
    if (n & 4) copy4(se -= 4, de -= 4);
    if (n & 8) copy8(se -= 8, de -= 8);
}

// Below 64 bytes by the bits of n from the front, 32 and 16 in 8-byte pieces; at no
// alignment, and safe for a move whose source lies above its destination.
inline void copyBitsFront(const uint8_t* s, uint8_t* d, size_t n) {
    if (n & 32) copy32By8(s, d), s += 32, d += 32;
    if (n & 16) copy16By8(s, d), s += 16, d += 16;
    copyLowBitsFront(s, d, n);
}

// The same from the ends se and de down, smallest piece first; safe for a move whose source
// lies below its destination.
inline void copyBitsBack(const uint8_t* se, uint8_t* de, size_t n) {
    copyLowBitsBack(se, de, n);
    se -= n & 15;
    de -= n & 15;
    if (n & 16) copy16By8(se -= 16, de -= 16);
    if (n & 32) copy32By8(se -= 32, de -= 32);
}

using Load16 = __m128i (*)(const uint8_t*);

// 16-byte blocks. Where the source is off a 16-byte boundary, the SSE2 kernels assemble a
// block from two 8-byte or four 4-byte loads.
inline __m128i loadAligned16(const uint8_t* s) { return _mm_load_si128((const __m128i*)s); }
inline __m128i loadUnaligned16(const uint8_t* s) { return _mm_loadu_si128((const __m128i*)s); }
inline __m128i loadHalves16(const uint8_t* s) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)s),
                              _mm_loadl_epi64((const __m128i*)(s + 8)));
}
inline __m128i loadWords16(const uint8_t* s) {
    return _mm_setr_epi32(static_cast<int>(load4(s)), static_cast<int>(load4(s + 4)),
                          static_cast<int>(load4(s + 8)), static_cast<int>(load4(s + 12)));
}
inline void storeAligned16(uint8_t* d, __m128i v) { _mm_store_si128((__m128i*)d, v); }

// Runs body.operator()<kLoad>() with the loader that suits a source at `s` off a 16-byte
// boundary or on it: aligned loads on it, four 4-byte loads at 4 mod 8, else 8-byte halves.
template <typename Body>
inline void withLoaderFor(const uint8_t* s, Body&& body) {
    if ((addressOf(s) & 15) == 0) {
        body.template operator()<loadAligned16>();
    } else if ((addressOf(s) & 7) == 4) {
        body.template operator()<loadWords16>();
    } else {
        body.template operator()<loadHalves16>();
    }
}

#if defined(__AVX__)
// 32-byte pieces of the AVX units, at any alignment.
inline __m256i load32(const uint8_t* s) { return _mm256_loadu_si256((const __m256i*)s); }
inline void store32(uint8_t* d, __m256i v) { _mm256_storeu_si256((__m256i*)d, v); }
// 64 bytes, both loads before the first store.
inline void copy64By32(const uint8_t* s, uint8_t* d) {
    const __m256i a = load32(s), b = load32(s + 32);
    store32(d, a);
    store32(d + 32, b);
}
#endif

// 64 bytes to a destination on a 16-byte boundary, all four loads before the first store.
template <Load16 kLoad>
inline void block64(const uint8_t* s, uint8_t* d) {
    const __m128i a = kLoad(s), b = kLoad(s + 16), c = kLoad(s + 32), e = kLoad(s + 48);
    storeAligned16(d, a);
    storeAligned16(d + 16, b);
    storeAligned16(d + 32, c);
    storeAligned16(d + 48, e);
}

// Both addresses on 16-byte boundaries: 64-byte blocks from the front, then 32 and 16 bytes
// as aligned blocks and the low bits; safe for a move whose source lies above its destination.
inline void alignedForward(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 64; s += 64, d += 64, n -= 64) block64<loadAligned16>(s, d);
    if (n & 32) {
        const __m128i a = loadAligned16(s), b = loadAligned16(s + 16);
        storeAligned16(d, a);
        storeAligned16(d + 16, b);
        s += 32;
        d += 32;
    }
    if (n & 16) storeAligned16(d, loadAligned16(s)), s += 16, d += 16;
    copyLowBitsFront(s, d, n);
}

// The same from the ends se and de down, smallest pieces first so that the blocks after them
// stay aligned; safe for a move whose source lies below its destination.
inline void alignedBackward(const uint8_t* se, uint8_t* de, size_t n) {
    copyLowBitsBack(se, de, n);
    se -= n & 15;
    de -= n & 15;
    if (n & 16) storeAligned16(de -= 16, loadAligned16(se -= 16));
    if (n & 32) {
        se -= 32;
        de -= 32;
        const __m128i a = loadAligned16(se), b = loadAligned16(se + 16);
        storeAligned16(de, a);
        storeAligned16(de + 16, b);
    }
    for (size_t blocks = n / 64; blocks != 0; --blocks) {
        se -= 64;
        de -= 64;
        block64<loadAligned16>(se, de);
    }
}

// Touches one byte in every `stride` of [s, s + bytes), ascending, values discarded: the
// source lines are then on their way in before the streaming stores need them.
inline void readAhead(const uint8_t* s, size_t bytes, size_t stride) {
    for (size_t off = 0; off < bytes; off += stride) {
        (void)*static_cast<const volatile uint8_t*>(s + off);
    }
}

// The same for a rest of `bytes`, from offset bytes - stride down to the last offset >= 0.
inline void readAheadDown(const uint8_t* s, size_t bytes, size_t stride) {
    for (size_t off = bytes; off >= stride;) {
        off -= stride;
        (void)*static_cast<const volatile uint8_t*>(s + off);
    }
}

// The va and vb bodies: AVX blocks below 32 KiB, the processor's string moves from there on.
constexpr size_t kStringCopyBytes = 0x8000;
inline void avxOrStringCopy(const void* src, void* dst, size_t n) {
    if (n < kStringCopyBytes) {
        va_ownCopyBytes(src, dst, n);
    } else {
        va_ownCopyBytesString(src, dst, n);
    }
}

// Half the largest cache that CPUID leaf 2 names: the SSE2-family kernels stream from about
// this many bytes. SIZE_MAX when it names none, so that they never do.
inline size_t halfDescriptorCacheBytes() {
    const int32_t cacheBytes = ownDescriptorCacheSize();
    return cacheBytes < 0 ? SIZE_MAX : static_cast<size_t>(cacheBytes) / 2;
}

// Streams n bytes to a destination on a 16-byte boundary, past the caches: 256-KiB blocks, each
// source block touched one byte in every kStride before it is copied, then the rest touched
// from its end down and copied in 16-byte pieces, then a store fence so that the streamed
// lines are visible before the caller hears of them. Leaves s, d and n at the last n mod 16
// bytes, which the caller copies.
template <size_t kStride>
inline void streamCopy(const uint8_t*& s, uint8_t*& d, size_t& n) {
    constexpr size_t kBlockBytes = 0x40000;
    for (; n >= kBlockBytes; n -= kBlockBytes) {
        readAhead(s, kBlockBytes, kStride);
        for (size_t i = 0; i < kBlockBytes; i += 16, s += 16, d += 16) {
            _mm_stream_si128((__m128i*)d, loadUnaligned16(s));
        }
    }
    if (n != 0) {
        readAheadDown(s, n, kStride);
        for (; n >= 16; s += 16, d += 16, n -= 16) {
            _mm_stream_si128((__m128i*)d, loadUnaligned16(s));
        }
    }
    _mm_sfence();
}

}  // namespace
