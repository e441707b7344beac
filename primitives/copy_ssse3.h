// The SSSE3 byte-copy kernel, shared by the sb and sc units (both variants run on SSSE3, and
// the sb unit is built for nothing more). 64-byte steps stored on 16-byte boundaries; a source
// at 4, 8 or 12 past a 16-byte boundary is read with aligned loads joined by PALIGNR.
#pragma once

#include <tmmintrin.h>

#include "primitives/copy_kernels.h"
#include "primitives/cpu_features.h"

namespace {
namespace ssse3 {

// From 1 MiB on, the cache size is consulted.
constexpr size_t kLargeBytes = 0x100000;

inline __m128i loadA(const uint8_t* s) { return _mm_load_si128((const __m128i*)s); }
inline __m128i loadU(const uint8_t* s) { return _mm_loadu_si128((const __m128i*)s); }
inline void storeA(uint8_t* d, __m128i v) { _mm_store_si128((__m128i*)d, v); }

// 1 to 63 bytes from the front by the bits of n (32 as four 8-byte loads before four stores,
// then 16, 8, 4), then the last 1 to 3 bytes from the last one back.
inline void tail(const uint8_t* s, uint8_t* d, size_t n) {
    if (n & 32) {
        const uint64_t a = load8(s), b = load8(s + 8), c = load8(s + 16), e = load8(s + 24);
        store8(d, a);
        store8(d + 8, b);
        store8(d + 16, c);
        store8(d + 24, e);
        s += 32;
        d += 32;
    }
    if (n & 16) {
        const uint64_t a = load8(s), b = load8(s + 8);
        store8(d, a);
        store8(d + 8, b);
        s += 16;
        d += 16;
    }
    if (n & 8) {
        copy8(s, d);
        s += 8;
        d += 8;
    }
    if (n & 4) {
        copy4(s, d);
        s += 4;
        d += 4;
    }
    for (size_t i = n & 3; i-- > 0;) d[i] = s[i];
}

inline void block64(const uint8_t* s, uint8_t* d) {
    const __m128i a = loadA(s), b = loadA(s + 16), c = loadA(s + 32), e = loadA(s + 48);
    storeA(d, a);
    storeA(d + 16, b);
    storeA(d + 32, c);
    storeA(d + 48, e);
}

// Both on 16-byte boundaries. The direction keeps the loads of a step clear of the page
// offsets that its stores just used (a load that seems to alias an earlier store 4 KiB away
// waits for it): forwards only when the source runs a little ahead of the destination.
void bothAligned(const uint8_t* s, uint8_t* d, size_t n) {
    const ptrdiff_t skew =
        static_cast<ptrdiff_t>(addressOf(s) & 4095) - static_cast<ptrdiff_t>(addressOf(d) & 4095);
    if ((skew > 0 && skew <= 160) || skew < -3936) {
        for (; n >= 64; s += 64, d += 64, n -= 64) block64(s, d);
        if (n & 32) {
            const __m128i a = loadA(s), b = loadA(s + 16);
            storeA(d, a);
            storeA(d + 16, b);
            s += 32;
            d += 32;
        }
        if (n & 16) {
            storeA(d, loadA(s));
            s += 16;
            d += 16;
        }
        if (n & 8) {
            copy8(s, d);
            s += 8;
            d += 8;
        }
        if (n & 4) {
            copy4(s, d);
            s += 4;
            d += 4;
        }
        if (n & 2) {
            copy2(s, d);
            s += 2;
            d += 2;
        }
        if (n & 1) *d = *s;
        return;
    }
    // Backwards: the odd pieces off the end first, so the end reaches a 16-byte boundary.
    const uint8_t* se = s + n;
    uint8_t* de = d + n;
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

// Destination on a 16-byte boundary: unaligned loads, then the tail.
void unalignedBlocks(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 64; s += 64, d += 64, n -= 64) {
        const __m128i a = loadU(s), b = loadU(s + 16), c = loadU(s + 32), e = loadU(s + 48);
        storeA(d, a);
        storeA(d + 16, b);
        storeA(d + 32, c);
        storeA(d + 48, e);
    }
    if (n != 0) tail(s, d, n);
}

// Destination on a 16-byte boundary, source kShift past one. Each step reads the aligned
// blocks b .. b + 64 and joins neighbours; it needs 80 bytes so that b + 80 stays within the
// source.
template <int kShift>
void shiftedBlocks(const uint8_t* s, uint8_t* d, size_t n) {
    const uint8_t* b = s - kShift;
    __m128i low = loadA(b);
    for (; n >= 80; b += 64, s += 64, d += 64, n -= 64) {
        const __m128i x1 = loadA(b + 16), x2 = loadA(b + 32), x3 = loadA(b + 48),
                      x4 = loadA(b + 64);
        storeA(d, _mm_alignr_epi8(x1, low, kShift));
        storeA(d + 16, _mm_alignr_epi8(x2, x1, kShift));
        storeA(d + 32, _mm_alignr_epi8(x3, x2, kShift));
        storeA(d + 48, _mm_alignr_epi8(x4, x3, kShift));
        low = x4;
    }
    unalignedBlocks(s, d, n);
}

// Destination on a 16-byte boundary, source not.
void sourceUnaligned(const uint8_t* s, uint8_t* d, size_t n) {
    if ((addressOf(s) & 3) != 0) {
        unalignedBlocks(s, d, n);
        return;
    }
    // One unaligned block first, so the aligned reads of the joining loop begin inside the
    // source.
    storeA(d, loadU(s));
    s += 16;
    d += 16;
    n -= 16;
    switch (addressOf(s) & 15) {
        case 4: shiftedBlocks<4>(s, d, n); break;
        case 8: shiftedBlocks<8>(s, d, n); break;
        default: shiftedBlocks<12>(s, d, n); break;
    }
}

void ordinaryCopy(const uint8_t* s, uint8_t* d, size_t n) {
    if ((addressOf(s) & 15) == 0) {
        bothAligned(s, d, n);
    } else {
        sourceUnaligned(s, d, n);
    }
}

// Destination on a 16-byte boundary, n >= kLargeBytes.
void largeCopy(const uint8_t* s, uint8_t* d, size_t n) {
    const int32_t cacheBytes = ownDescriptorCacheSize();
    if (cacheBytes < 0 || n < static_cast<size_t>(cacheBytes) / 2) {
        ordinaryCopy(s, d, n);
        return;
    }
    for (; n >= kStreamBlockBytes; n -= kStreamBlockBytes) {
        readAhead(s, kStreamBlockBytes, 64);
        for (size_t i = 0; i < kStreamBlockBytes; i += 16, s += 16, d += 16) {
            _mm_stream_si128((__m128i*)d, loadU(s));
        }
    }
    if (n != 0) {
        readAheadDown(s, n, 64);
        for (; n >= 16; s += 16, d += 16, n -= 16) _mm_stream_si128((__m128i*)d, loadU(s));
    }
    _mm_sfence();  // the streamed lines are visible before the caller hears of them
    if (n != 0) tail(s, d, n);
}

void copyBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (n < 64) {
        tail(s, d, n);
        return;
    }
    if ((addressOf(d) & 15) == 0) {
        if (n >= kLargeBytes) {
            largeCopy(s, d, n);
        } else {
            ordinaryCopy(s, d, n);
        }
        return;
    }
    _mm_storeu_si128((__m128i*)d, loadU(s));
    const size_t step = 16 - (addressOf(d) & 15);
    s += step;
    d += step;
    n -= step;
    if (n < 64) {
        tail(s, d, n);
    } else if ((addressOf(s) & 15) == 0) {
        bothAligned(s, d, n);  // even when large: this case never streams
    } else if (n >= kLargeBytes) {
        largeCopy(s, d, n);
    } else {
        sourceUnaligned(s, d, n);
    }
}

}  // namespace ssse3
}  // namespace
