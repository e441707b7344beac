// The 128-bit move kernel of the sb, sm and sc variants, which the va variant also builds in
// VEX-encoded form. 64-byte blocks when both addresses lie on 16-byte boundaries, else 32-byte
// blocks stored on 16-byte boundaries of the destination (or of its end); every load of a
// block precedes its stores.
#pragma once

#include <emmintrin.h>

#include "primitives/copy_kernels.h"

namespace {
namespace sse_move {

// Source below destination, not both aligned: the destination end is brought to a 16-byte
// boundary first; kLoad reads at the alignment of the source end.
template <Load16 kLoad>
void backwardBlocks(const uint8_t* se, uint8_t* de, size_t n) {
    for (; n >= 32; n -= 32) {
        se -= 32;
        de -= 32;
        const __m128i a = kLoad(se), b = kLoad(se + 16);
        storeAligned16(de, a);
        storeAligned16(de + 16, b);
    }
    if (n & 16) storeAligned16(de -= 16, loadHalves16(se -= 16));
    copyLowBitsBack(se, de, n);
}

inline void backwardAssembled(const uint8_t* se, uint8_t* de, size_t n) {
    const size_t over = addressOf(de) & 15;
    copyLowBitsBack(se, de, over);
    se -= over;
    de -= over;
    n -= over;
    withLoaderFor(se, [&]<Load16 kLoad>() { backwardBlocks<kLoad>(se, de, n); });
}

// Source above destination, not both aligned: the destination is brought to a 16-byte
// boundary first; kLoad reads at the source's alignment.
template <Load16 kLoad>
void forwardBlocks(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 32; s += 32, d += 32, n -= 32) {
        const __m128i a = kLoad(s), b = kLoad(s + 16);
        storeAligned16(d, a);
        storeAligned16(d + 16, b);
    }
    if (n & 16) storeAligned16(d, loadHalves16(s)), s += 16, d += 16;
    copyLowBitsFront(s, d, n);
}

inline void forwardAssembled(const uint8_t* s, uint8_t* d, size_t n) {
    const size_t head = (16 - (addressOf(d) & 15)) & 15;
    copyLowBitsFront(s, d, head);
    s += head;
    d += head;
    n -= head;
    withLoaderFor(s, [&]<Load16 kLoad>() { forwardBlocks<kLoad>(s, d, n); });
}

inline void moveBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (addressOf(s) == addressOf(d)) return;
    const bool below = addressOf(s) < addressOf(d);
    if (n < 64) {
        if (below) {
            copyBitsBack(s + n, d + n, n);
        } else {
            copyBitsFront(s, d, n);
        }
        return;
    }
    const bool bothAligned = ((addressOf(s) | addressOf(d)) & 15) == 0;
    if (below) {
        if (bothAligned) {
            alignedBackward(s + n, d + n, n);
        } else {
            backwardAssembled(s + n, d + n, n);
        }
    } else if (bothAligned) {
        alignedForward(s, d, n);
    } else {
        forwardAssembled(s, d, n);
    }
}

}  // namespace sse_move
}  // namespace
