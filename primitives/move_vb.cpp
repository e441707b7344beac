// AVX2-variant move: 32-byte unaligned pieces, 128-byte steps after bringing the destination
// (or its end) to a 32-byte boundary. Forward moves reuse the copy kernels where that is safe:
// the string moves from 32 KiB on, and the AVX copy below 16 KiB once the source lies more
// than 256 bytes above the destination, since no block of that copy then stores to a byte that
// a later load still has to read.
#include <immintrin.h>

#include "primitives/copy.h"
#include "primitives/copy_kernels.h"
#include "primitives/move.h"

namespace {

// From here on forward moves take the 128-byte loop whatever the distance.
constexpr size_t kLoopBytes = 0x4000;
// Distance above which the AVX copy kernel is safe for a forward move.
constexpr uintptr_t kCopySafeDistance = 256;

inline __m256i load32(const uint8_t* s) { return _mm256_loadu_si256((const __m256i*)s); }
inline void store32(uint8_t* d, __m256i v) { _mm256_storeu_si256((__m256i*)d, v); }
inline void copy16(const uint8_t* s, uint8_t* d) {
    _mm_storeu_si128((__m128i*)d, _mm_loadu_si128((const __m128i*)s));
}
inline void block64(const uint8_t* s, uint8_t* d) {
    const __m256i a = load32(s), b = load32(s + 32);
    store32(d, a);
    store32(d + 32, b);
}

// Front pieces by the bits of n (below 128), largest first.
void frontBits(const uint8_t* s, uint8_t* d, size_t n) {
    if (n & 64) block64(s, d), s += 64, d += 64;
    if (n & 32) store32(d, load32(s)), s += 32, d += 32;
    if (n & 16) copy16(s, d), s += 16, d += 16;
    if (n & 8) copy8(s, d), s += 8, d += 8;
    if (n & 4) copy4(s, d), s += 4, d += 4;
    if (n & 2) copy2(s, d), s += 2, d += 2;
    if (n & 1) *d = *s;
}

// Pieces by the bits of n (below 128) taken from the ends se and de down, largest first.
void endBits(const uint8_t* se, uint8_t* de, size_t n) {
    if (n & 64) block64(se -= 64, de -= 64);
    if (n & 32) store32(de -= 32, load32(se -= 32));
    if (n & 16) copy16(se -= 16, de -= 16);
    if (n & 8) copy8(se -= 8, de -= 8);
    if (n & 4) copy4(se -= 4, de -= 4);
    if (n & 2) copy2(se -= 2, de -= 2);
    if (n & 1) *--de = *--se;
}

void backward(const uint8_t* s, uint8_t* d, size_t n) {
    const uint8_t* se = s + n;
    uint8_t* de = d + n;
    if (n < 128) {
        endBits(se, de, n);
        return;
    }
    const size_t over = addressOf(de) & 31;
    endBits(se, de, over);
    se -= over;
    de -= over;
    n -= over;
    const size_t blocks = n / 64;
    for (size_t i = 0; i < blocks / 2; ++i) {
        se -= 128;
        de -= 128;
        block64(se + 64, de + 64);
        block64(se, de);
    }
    if (blocks & 1) block64(se -= 64, de -= 64);
    endBits(se, de, n % 64);
}

void forwardLoop(const uint8_t* s, uint8_t* d, size_t n) {
    const size_t missing = (32 - (addressOf(d) & 31)) & 31;
    frontBits(s, d, missing);
    s += missing;
    d += missing;
    n -= missing;
    const size_t blocks = n / 64;
    for (size_t i = 0; i < blocks / 2; ++i, s += 128, d += 128) {
        block64(s, d);
        block64(s + 64, d + 64);
    }
    if (blocks & 1) block64(s, d), s += 64, d += 64;
    frontBits(s, d, n % 64);
}

}  // namespace

extern "C" {

void vb_ownMoveBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (addressOf(s) < addressOf(d)) {
        backward(s, d, n);
    } else if (n >= kStringCopyBytes) {
        va_ownCopyBytesString(s, d, n);
    } else if (n >= kLoopBytes) {
        forwardLoop(s, d, n);
    } else if (addressOf(s) - addressOf(d) > kCopySafeDistance) {
        va_ownCopyBytes(s, d, n);
    } else if (n >= 128) {
        forwardLoop(s, d, n);
    } else {
        frontBits(s, d, n);
    }
}

VspStatus vb_vspMove_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, vb_ownMoveBytes);
}

}  // extern "C"
