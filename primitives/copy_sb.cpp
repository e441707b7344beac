// SSSE3-variant copy bodies. The element copies use an SSE2 kernel of 128-byte steps whose
// unaligned source is read in 8-byte halves; the 16-byte elements use the SSSE3 kernel.
#include <emmintrin.h>

#include <cassert>

#include "primitives/copy.h"
#include "primitives/copy_kernels.h"
#include "primitives/copy_ssse3.h"

namespace {

// Above this many bytes (after aligning the destination) the cache size is consulted.
constexpr size_t kLargeBytes = 0x20000;

// 0 to 127 bytes to a destination on a 16-byte boundary: 64, 32 and 16 by the bits of n in
// blocks of two 8-byte loads, then the low bits.
void tail127(const uint8_t* s, uint8_t* d, size_t n) {
    for (size_t piece = 64; piece >= 16; piece /= 2) {
        if ((n & piece) == 0) continue;
        for (size_t i = 0; i < piece; i += 16) storeAligned16(d + i, loadHalves16(s + i));
        s += piece;
        d += piece;
    }
    copyLowBitsFront(s, d, n);
}

// Destination on a 16-byte boundary: 128-byte steps, all eight loads before the stores.
template <Load16 kLoad>
void steps128(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 128; s += 128, d += 128, n -= 128) {
        __m128i v[8];
        for (int i = 0; i < 8; ++i) v[i] = kLoad(s + 16 * i);
        for (int i = 0; i < 8; ++i) storeAligned16(d + 16 * i, v[i]);
    }
    tail127(s, d, n);
}

void ordinaryLoop(const uint8_t* s, uint8_t* d, size_t n) {
    if ((addressOf(s) & 15) == 0) {
        steps128<loadAligned16>(s, d, n);
    } else {
        steps128<loadHalves16>(s, d, n);
    }
}

// Destination on a 16-byte boundary, n > kLargeBytes. No read-ahead on this path.
void largeCopy(const uint8_t* s, uint8_t* d, size_t n) {
    if (n <= halfDescriptorCacheBytes()) {
        ordinaryLoop(s, d, n);
        return;
    }
    for (; n >= 16; s += 16, d += 16, n -= 16) _mm_stream_si128((__m128i*)d, loadHalves16(s));
    _mm_sfence();  // the streamed lines are visible before the caller hears of them
    copyLowBitsFront(s, d, n);
}

}  // namespace

extern "C" {

void sb_ownCopyBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (n < 16) {
        copyLowBitsFront(s, d, n);
        return;
    }
    // Up to 15 bytes bring the destination to a 16-byte boundary.
    const size_t head = (16 - (addressOf(d) & 15)) & 15;
    if (head & 1) *d++ = *s++;
    if (head & 2) copy2(s, d), s += 2, d += 2;
    if (head & 4) copy4(s, d), s += 4, d += 4;
    if (head & 8) copy8(s, d), s += 8, d += 8;
    n -= head;
    if (n < 128) {
        tail127(s, d, n);
    } else if (n > kLargeBytes) {
        largeCopy(s, d, n);
    } else {
        ordinaryLoop(s, d, n);
    }
}

void sb_ownCopyBytesSsse3(const void* src, void* dst, int32_t n) {
    assert(n > 0);
    ssse3::copyBytes(src, dst, static_cast<size_t>(n));
}

VspStatus sb_vspCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return checkedBytes<1>(src, dst, len, sb_ownCopyBytes);
}
VspStatus sb_vspCopy_16s(const int16_t* src, int16_t* dst, int32_t len) {
    return checkedBytes<2>(src, dst, len, sb_ownCopyBytes);
}
VspStatus sb_vspCopy_32f(const float* src, float* dst, int32_t len) {
    return checkedBytes<4>(src, dst, len, sb_ownCopyBytes);
}
VspStatus sb_vspCopy_64f(const double* src, double* dst, int32_t len) {
    return checkedBytes<8>(src, dst, len, sb_ownCopyBytes);
}
VspStatus sb_vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, ssse3::copyBytes);
}

}  // extern "C"
