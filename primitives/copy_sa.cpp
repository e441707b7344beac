// SSE2 copy bodies: 64-byte steps stored on 16-byte boundaries of the destination; a copy
// large against the largest leaf-2 cache streams past the cache, touching each 256-KiB block
// of the source one byte per 32 before copying it.
#include <emmintrin.h>

#include "primitives/copy.h"
#include "primitives/copy_kernels.h"
#include "primitives/cpu_features.h"

namespace {

// Above this many bytes (after aligning the destination) the cache size is consulted.
constexpr size_t kLargeBytes = 0x20000;

inline __m128i loadAligned(const uint8_t* s) { return _mm_load_si128((const __m128i*)s); }
inline __m128i loadTwoHalves(const uint8_t* s) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)s),
                              _mm_loadl_epi64((const __m128i*)(s + 8)));
}
inline __m128i loadFourWords(const uint8_t* s) {
    return _mm_setr_epi32(static_cast<int>(load4(s)), static_cast<int>(load4(s + 4)),
                          static_cast<int>(load4(s + 8)), static_cast<int>(load4(s + 12)));
}
inline void storeAligned(uint8_t* d, __m128i v) { _mm_store_si128((__m128i*)d, v); }

// 1 to 63 bytes: below 4 byte by byte from the last; otherwise the last word, then words that
// end on 4-byte boundaries of the destination from the end down, then the first word unless
// it was just copied.
void tailWords(const uint8_t* s, uint8_t* d, size_t n) {
    if (n < 4) {
        for (size_t i = n; i-- > 0;) d[i] = s[i];
        return;
    }
    copy4(s + n - 4, d + n - 4);
    ptrdiff_t last = static_cast<ptrdiff_t>(n) - 4;
    const auto e = static_cast<ptrdiff_t>((addressOf(d) + n) & 3);
    for (ptrdiff_t off = static_cast<ptrdiff_t>(n) - e - 4; off >= 0; off -= 4) {
        copy4(s + off, d + off);
        last = off;
    }
    if (last != 0) copy4(s, d);
}

// Source and destination on 16-byte boundaries.
void alignedLoop(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 64; s += 64, d += 64, n -= 64) {
        const __m128i a = loadAligned(s), b = loadAligned(s + 16);
        const __m128i c = loadAligned(s + 32), e = loadAligned(s + 48);
        storeAligned(d, a);
        storeAligned(d + 16, b);
        storeAligned(d + 32, c);
        storeAligned(d + 48, e);
    }
    for (; n >= 16; s += 16, d += 16, n -= 16) storeAligned(d, loadAligned(s));
    if (n != 0) tailWords(s, d, n);
}

// Destination on a 16-byte boundary, source anywhere: each block is assembled from pieces
// loaded at the source's own alignment.
template <__m128i (*kLoad)(const uint8_t*)>
void assembleBlocks(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 64; s += 64, d += 64, n -= 64) {
        const __m128i a = kLoad(s), b = kLoad(s + 16), c = kLoad(s + 32), e = kLoad(s + 48);
        storeAligned(d, a);
        storeAligned(d + 16, b);
        storeAligned(d + 32, c);
        storeAligned(d + 48, e);
    }
    if (n != 0) tailWords(s, d, n);
}

void assemblingLoop(const uint8_t* s, uint8_t* d, size_t n) {
    if ((addressOf(s) & 7) == 4) {
        assembleBlocks<loadFourWords>(s, d, n);
    } else {
        assembleBlocks<loadTwoHalves>(s, d, n);
    }
}

void ordinaryLoop(const uint8_t* s, uint8_t* d, size_t n) {
    if ((addressOf(s) & 15) == 0) {
        alignedLoop(s, d, n);
    } else {
        assemblingLoop(s, d, n);
    }
}

// Destination on a 16-byte boundary, n > kLargeBytes.
void largeCopy(const uint8_t* s, uint8_t* d, size_t n) {
    const int32_t cacheBytes = ownDescriptorCacheSize();
    if (cacheBytes < 0 || n < static_cast<size_t>(cacheBytes) / 2) {
        ordinaryLoop(s, d, n);
        return;
    }
    for (; n >= kStreamBlockBytes; n -= kStreamBlockBytes) {
        readAhead(s, kStreamBlockBytes, 32);
        for (size_t i = 0; i < kStreamBlockBytes; i += 16, s += 16, d += 16) {
            _mm_stream_si128((__m128i*)d, _mm_loadu_si128((const __m128i*)s));
        }
    }
    if (n != 0) {
        readAheadDown(s, n, 32);
        for (; n >= 16; s += 16, d += 16, n -= 16) {
            _mm_stream_si128((__m128i*)d, _mm_loadu_si128((const __m128i*)s));
        }
    }
    _mm_sfence();  // the streamed lines are visible before the caller hears of them
    if (n != 0) tailWords(s, d, n);
}

}  // namespace

extern "C" {

void sa_ownCopyBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (n < 64) {
        tailWords(s, d, n);
        return;
    }
    if ((addressOf(d) & 15) != 0) {
        _mm_storeu_si128((__m128i*)d, _mm_loadu_si128((const __m128i*)s));
        const size_t step = 16 - (addressOf(d) & 15);
        s += step;
        d += step;
        n -= step;
        if (n < 64) {
            tailWords(s, d, n);
        } else if (n > kLargeBytes) {
            largeCopy(s, d, n);
        } else {
            assemblingLoop(s, d, n);
        }
        return;
    }
    if (n > kLargeBytes) {
        largeCopy(s, d, n);
    } else {
        ordinaryLoop(s, d, n);
    }
}

VspStatus sa_vspCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return checkedBytes<1>(src, dst, len, sa_ownCopyBytes);
}
VspStatus sa_vspCopy_16s(const int16_t* src, int16_t* dst, int32_t len) {
    return checkedBytes<2>(src, dst, len, sa_ownCopyBytes);
}
VspStatus sa_vspCopy_32f(const float* src, float* dst, int32_t len) {
    return checkedBytes<4>(src, dst, len, sa_ownCopyBytes);
}
VspStatus sa_vspCopy_64f(const double* src, double* dst, int32_t len) {
    return checkedBytes<8>(src, dst, len, sa_ownCopyBytes);
}
VspStatus sa_vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, sa_ownCopyBytes);
}

}  // extern "C"
