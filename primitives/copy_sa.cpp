// SSE2 copy bodies: 64-byte steps stored on 16-byte boundaries of the destination; a copy
// large against the largest leaf-2 cache streams past the cache, touching each 256-KiB block
// of the source one byte per 32 before copying it.
#include <emmintrin.h>

#include "primitives/copy.h"
#include "primitives/copy_kernels.h"

namespace {

// Above this many bytes (after aligning the destination) the cache size is consulted.
constexpr size_t kLargeBytes = 0x20000;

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

// Destination on a 16-byte boundary; kLoad reads 16 source bytes at the source's alignment.
template <Load16 kLoad>
void blocks(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 64; s += 64, d += 64, n -= 64) block64<kLoad>(s, d);
    if constexpr (kLoad == loadAligned16) {
        for (; n >= 16; s += 16, d += 16, n -= 16) storeAligned16(d, loadAligned16(s));
    }
    if (n != 0) tailWords(s, d, n);
}

// Destination on a 16-byte boundary, source anywhere: each block is assembled from pieces
// loaded at the source's own alignment, even where that is a 16-byte boundary.
void assemblingLoop(const uint8_t* s, uint8_t* d, size_t n) {
    if ((addressOf(s) & 7) == 4) {
        blocks<loadWords16>(s, d, n);
    } else {
        blocks<loadHalves16>(s, d, n);
    }
}

void ordinaryLoop(const uint8_t* s, uint8_t* d, size_t n) {
    withLoaderFor(s, [&]<Load16 kLoad>() { blocks<kLoad>(s, d, n); });
}

// Destination on a 16-byte boundary, n > kLargeBytes.
void largeCopy(const uint8_t* s, uint8_t* d, size_t n) {
    if (n < halfDescriptorCacheBytes()) {
        ordinaryLoop(s, d, n);
        return;
    }
    streamCopy<32>(s, d, n);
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
        _mm_storeu_si128((__m128i*)d, loadUnaligned16(s));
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
