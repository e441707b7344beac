// AVX copy bodies (the vb bodies run the same two kernels): 256-byte steps of 32-byte pieces
// below 16 KiB, 64-byte steps from the end above it, and the processor's string moves from
// 32 KiB on. No streaming stores.
#include <immintrin.h>

#include "primitives/copy.h"
#include "primitives/copy_kernels.h"

namespace {

// From here on the 64-byte end-first loop replaces the 256-byte steps.
constexpr size_t kEndFirstBytes = 0x4000;

inline __m256i load32a(const uint8_t* s) { return _mm256_load_si256((const __m256i*)s); }

// 0 to 255 bytes from the front by the bits of n; the loads of a piece precede its stores.
void tail255(const uint8_t* s, uint8_t* d, size_t n) {
    if (n & 128) {
        const __m256i a = load32(s), b = load32(s + 32), c = load32(s + 64), e = load32(s + 96);
        store32(d, a);
        store32(d + 32, b);
        store32(d + 64, c);
        store32(d + 96, e);
        s += 128;
        d += 128;
    }
    if (n & 64) copy64By32(s, d), s += 64, d += 64;
    if (n & 32) store32(d, load32(s)), s += 32, d += 32;
    if (n & 16) _mm_storeu_si128((__m128i*)d, loadUnaligned16(s)), s += 16, d += 16;
    copyLowBitsFront(s, d, n);
}

// Destination on a 32-byte boundary: 256-byte steps, the 32-byte pieces of each step from the
// highest down.
template <__m256i (*kLoad)(const uint8_t*)>
void steps256(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 256; s += 256, d += 256, n -= 256) {
        for (int off = 224; off >= 0; off -= 32) {
            _mm256_store_si256((__m256i*)(d + off), kLoad(s + off));
        }
    }
    tail255(s, d, n);
}

// Destination on a 32-byte boundary: the last 64 bytes first when n is not a multiple of 64,
// then 64-byte blocks from the end towards the start.
template <Load16 kLoad>
void endFirst(const uint8_t* s, uint8_t* d, size_t n) {
    if ((n & 63) != 0) {
        store32(d + n - 32, load32(s + n - 32));
        store32(d + n - 64, load32(s + n - 64));
        n -= n & 63;
    }
    while (n != 0) {
        n -= 64;
        block64<kLoad>(s + n, d + n);
    }
}

}  // namespace

extern "C" {

void va_ownCopyBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (n < 256) {
        tail255(s, d, n);
        return;
    }
    if ((addressOf(d) & 31) != 0) {
        store32(d, load32(s));
        const size_t step = 32 - (addressOf(d) & 31);
        s += step;
        d += step;
        n -= step;
    }
    if ((addressOf(s) & 31) == 0) {
        if (n < kEndFirstBytes) {
            steps256<load32a>(s, d, n);
        } else {
            endFirst<loadAligned16>(s, d, n);
        }
    } else if (n >= kEndFirstBytes) {
        endFirst<loadUnaligned16>(s, d, n);
    } else if ((addressOf(s) & 15) == 0) {
        steps256<load32>(s, d, n);
    } else {
        for (; n >= 64; s += 64, d += 64, n -= 64) block64<loadUnaligned16>(s, d);
        tail255(s, d, n);
    }
    // The compiler clears the upper register halves (VZEROUPPER) on every return.
}

// The x86-64 calling convention guarantees a clear direction flag on entry, so every string
// move below ascends (which the forward moves rely on when the vectors overlap).
void va_ownCopyBytesString(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    switch ((addressOf(s) ^ addressOf(d)) & 3) {
        case 0: {  // both can reach a 4-byte boundary together
            if ((addressOf(d) & 1) && n != 0) {
                *d++ = *s++;
                --n;
            }
            if ((addressOf(d) & 2) && n >= 2) {
                copy2(s, d);
                s += 2, d += 2, n -= 2;
            }
            size_t words = n / 4;
            asm volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(words) : : "memory");
            if (n & 2) {
                copy2(s, d);
                s += 2, d += 2;
            }
            if (n & 1) *d = *s;
            break;
        }
        case 2: {  // both can reach a 2-byte boundary together
            if ((addressOf(d) & 1) && n != 0) {
                *d++ = *s++;
                --n;
            }
            size_t halves = n / 2;
            asm volatile("rep movsw" : "+D"(d), "+S"(s), "+c"(halves) : : "memory");
            if (n & 1) *d = *s;
            break;
        }
        default: {
            size_t bytes = n;
            asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(bytes) : : "memory");
            break;
        }
    }
}

VspStatus va_vspCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return checkedBytes<1>(src, dst, len, avxOrStringCopy);
}
VspStatus va_vspCopy_16s(const int16_t* src, int16_t* dst, int32_t len) {
    return checkedBytes<2>(src, dst, len, avxOrStringCopy);
}
VspStatus va_vspCopy_32f(const float* src, float* dst, int32_t len) {
    return checkedBytes<4>(src, dst, len, avxOrStringCopy);
}
VspStatus va_vspCopy_64f(const double* src, double* dst, int32_t len) {
    return checkedBytes<8>(src, dst, len, avxOrStringCopy);
}
VspStatus va_vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, avxOrStringCopy);
}

}  // extern "C"
