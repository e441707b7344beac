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

inline void copy16(const uint8_t* s, uint8_t* d) {
    _mm_storeu_si128((__m128i*)d, loadUnaligned16(s));
}

// Front pieces by the bits of n (below 128), largest first.
void frontBits(const uint8_t* s, uint8_t* d, size_t n) {
    if (n & 64) copy64By32(s, d), s += 64, d += 64;
    if (n & 32) store32(d, load32(s)), s += 32, d += 32;
    if (n & 16) copy16(s, d), s += 16, d += 16;
    copyLowBitsFront(s, d, n);
}

// Pieces by the bits of n (below 128) from the ends se and de down, smallest first.
void endBits(const uint8_t* se, uint8_t* de, size_t n) {
    copyLowBitsBack(se, de, n);
    se -= n & 15;
    de -= n & 15;
    if (n & 16) copy16(se -= 16, de -= 16);
    if (n & 32) store32(de -= 32, load32(se -= 32));
    if (n & 64) copy64By32(se -= 64, de -= 64);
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
        copy64By32(se + 64, de + 64);
        copy64By32(se, de);
    }
    if (blocks & 1) copy64By32(se -= 64, de -= 64);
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
        copy64By32(s, d);
        copy64By32(s + 64, d + 64);
    }
    if (blocks & 1) copy64By32(s, d), s += 64, d += 64;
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
