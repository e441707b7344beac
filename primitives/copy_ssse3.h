// The SSSE3 byte-copy kernel, shared by the sb and sc units (both variants run on SSSE3, and
// the sb unit is built for nothing more). 64-byte steps stored on 16-byte boundaries; a source
// at 4, 8 or 12 past a 16-byte boundary is read with aligned loads joined by PALIGNR.
#pragma once

#include <tmmintrin.h>

#include "primitives/copy_kernels.h"

namespace {
namespace ssse3 {

// From 1 MiB on, the cache size is consulted.
constexpr size_t kLargeBytes = 0x100000;

// Both on 16-byte boundaries. The direction keeps the loads of a step clear of the page
// offsets that its stores just used (a load that seems to alias an earlier store 4 KiB away
// waits for it): forwards only when the source runs a little ahead of the destination.
inline void bothAligned(const uint8_t* s, uint8_t* d, size_t n) {
    const ptrdiff_t skew =
        static_cast<ptrdiff_t>(addressOf(s) & 4095) - static_cast<ptrdiff_t>(addressOf(d) & 4095);
    if ((skew > 0 && skew <= 160) || skew < -3936) {
        alignedForward(s, d, n);
    } else {
        alignedBackward(s + n, d + n, n);
    }
}

// Destination on a 16-byte boundary: unaligned loads, then the tail.
inline void unalignedBlocks(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 64; s += 64, d += 64, n -= 64) block64<loadUnaligned16>(s, d);
    copyBitsFront(s, d, n);
}

// Destination on a 16-byte boundary, source kShift past one. Each step reads the aligned
// blocks b .. b + 64 and joins neighbours; it needs 80 bytes so that b + 80 stays within the
// source.
template <int kShift>
void shiftedBlocks(const uint8_t* s, uint8_t* d, size_t n) {
    const uint8_t* b = s - kShift;
    __m128i low = loadAligned16(b);
    for (; n >= 80; b += 64, s += 64, d += 64, n -= 64) {
        const __m128i x1 = loadAligned16(b + 16), x2 = loadAligned16(b + 32),
                      x3 = loadAligned16(b + 48), x4 = loadAligned16(b + 64);
        storeAligned16(d, _mm_alignr_epi8(x1, low, kShift));
        storeAligned16(d + 16, _mm_alignr_epi8(x2, x1, kShift));
        storeAligned16(d + 32, _mm_alignr_epi8(x3, x2, kShift));
        storeAligned16(d + 48, _mm_alignr_epi8(x4, x3, kShift));
        low = x4;
    }
    unalignedBlocks(s, d, n);
}

// Destination on a 16-byte boundary, source not.
inline void sourceUnaligned(const uint8_t* s, uint8_t* d, size_t n) {
    if ((addressOf(s) & 3) != 0) {
        unalignedBlocks(s, d, n);
        return;
    }
    // One unaligned block first, so the aligned reads of the joining loop begin inside the
    // source.
    storeAligned16(d, loadUnaligned16(s));
    s += 16;
    d += 16;
    n -= 16;
    switch (addressOf(s) & 15) {
        case 4: shiftedBlocks<4>(s, d, n); break;
        case 8: shiftedBlocks<8>(s, d, n); break;
        default: shiftedBlocks<12>(s, d, n); break;
    }
}

inline void ordinaryCopy(const uint8_t* s, uint8_t* d, size_t n) {
    if ((addressOf(s) & 15) == 0) {
        bothAligned(s, d, n);
    } else {
        sourceUnaligned(s, d, n);
    }
}

// Destination on a 16-byte boundary, n >= kLargeBytes.
inline void largeCopy(const uint8_t* s, uint8_t* d, size_t n) {
    if (n < halfDescriptorCacheBytes()) {
        ordinaryCopy(s, d, n);
        return;
    }
    streamCopy<64>(s, d, n);
    copyLowBitsFront(s, d, n);
}

inline void copyBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (n < 64) {
        copyBitsFront(s, d, n);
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
    _mm_storeu_si128((__m128i*)d, loadUnaligned16(s));
    const size_t step = 16 - (addressOf(d) & 15);
    s += step;
    d += step;
    n -= step;
    if (n < 64) {
        copyBitsFront(s, d, n);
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
