// AVX fill and clear. The zero kernels and the complex set kernel also serve vb.
#include <immintrin.h>

#include "primitives/fill.h"
#include "primitives/fill_body.h"
#include "primitives/fill_sse2.h"

namespace {

// Below this many bytes (32 KiB) the clear runs forwards in 256-byte blocks; from it on,
// backwards in 64-byte blocks.
constexpr size_t kZeroBackwardBytes = 0x8000;
// Above this many bytes (2 MiB) a clear asks whether it outgrows the largest cache.
constexpr size_t kZeroLargeBytes = 0x200000;

inline __m256i* at32(uint8_t* p) { return reinterpret_cast<__m256i*>(p); }

// Bits 3 to 0 of n: 8, 4, 2 and 1 zero bytes from p on, in that order.
inline void zeroLowBits(uint8_t* p, size_t n) {
    if ((n & 8) != 0) {
        storeLow8(p, _mm_setzero_si128());
        p += 8;
    }
    if ((n & 4) != 0) {
        store32bits(p, 0);
        p += 4;
    }
    if ((n & 2) != 0) {
        store16bits(p, 0);
        p += 2;
    }
    if ((n & 1) != 0) *p = 0;
}

// 0 to 255 zero bytes from the front, by the bits of n.
inline void zeroTailAvx(uint8_t* p, size_t n) {
    const __m256i z = _mm256_setzero_si256();
    if ((n & 128) != 0) {
        for (int i = 0; i < 4; ++i) _mm256_storeu_si256(at32(p + 32 * i), z);
        p += 128;
    }
    if ((n & 64) != 0) {
        _mm256_storeu_si256(at32(p), z);
        _mm256_storeu_si256(at32(p + 32), z);
        p += 64;
    }
    if ((n & 32) != 0) {
        _mm256_storeu_si256(at32(p), z);
        p += 32;
    }
    if ((n & 16) != 0) {
        _mm_storeu_si128(at(p), _mm_setzero_si128());
        p += 16;
    }
    zeroLowBits(p, n);
}

}  // namespace

extern "C" {

void va_ownSet64(double value, double* dst, size_t len) { sse2Set64(value, dst, len); }

void va_ownSet128(Vsp64fc value, Vsp64fc* dst, size_t len) { sse2Set128(value, dst, len); }

void va_ownZeroBytes(uint8_t* p, size_t n) {
    const __m256i z = _mm256_setzero_si256();
    if (n < 256) {
        zeroTailAvx(p, n);
        return;
    }
    if (const size_t misalign = addressOf(p) & 31; misalign != 0) {
        _mm256_storeu_si256(at32(p), z);
        p += 32 - misalign;
        n -= 32 - misalign;
    }
    if (n < kZeroBackwardBytes) {
        // Each block stores its eight 32-byte pieces from the last to the first.
        for (; n >= 256; n -= 256, p += 256) {
            for (int off = 224; off >= 0; off -= 32) _mm256_store_si256(at32(p + off), z);
        }
        zeroTailAvx(p, n);
        return;
    }
    if (const size_t rest = n & 63; rest != 0) {
        _mm256_storeu_si256(at32(p + n - 32), z);
        _mm256_storeu_si256(at32(p + n - 64), z);
        n -= rest;
    }
    const __m128i z16 = _mm_setzero_si128();
    for (uint8_t* q = p + n; q != p;) {
        q -= 64;
        _mm_store_si128(at(q), z16);
        _mm_store_si128(at(q + 16), z16);
        _mm_store_si128(at(q + 32), z16);
        _mm_store_si128(at(q + 48), z16);
    }
}

// The va and vb clear bodies call this for every count. Above 2 MiB, and above the size of
// the largest cache that the processor reports, the stores go non-temporal from the first
// 64-byte boundary on; otherwise, and when the processor reports no size, this is
// va_ownZeroBytes.
void va_ownZeroBytesLarge(uint8_t* p, size_t n) {
    int32_t cacheBytes = 0;
    if (n <= kZeroLargeBytes || ownQueryCacheSize(&cacheBytes) != vspStatusOk || cacheBytes <= 0 ||
        n <= static_cast<size_t>(cacheBytes)) {
        va_ownZeroBytes(p, n);
        return;
    }
    const __m128i z16 = _mm_setzero_si128();
    const __m256i z = _mm256_setzero_si256();
    if (const size_t misalign = addressOf(p) & 63; misalign != 0) {
        for (int i = 0; i < 4; ++i) _mm_storeu_si128(at(p + 16 * i), z16);
        p += 64 - misalign;
        n -= 64 - misalign;
    }
    for (; n >= 64; n -= 64, p += 64) {
        _mm256_stream_si256(at32(p), z);
        _mm256_stream_si256(at32(p + 32), z);
    }
    // The last 1 to 63 bytes: 32 and 16 still non-temporal, the rest ordinary.
    if ((n & 32) != 0) {
        _mm256_stream_si256(at32(p), z);
        p += 32;
    }
    if ((n & 16) != 0) {
        _mm_stream_si128(at(p), z16);
        p += 16;
    }
    zeroLowBits(p, n);
    _mm_sfence();
}

VspStatus va_vspSet_64f(double value, double* dst, int32_t len) {
    return setBody(va_ownSet64, value, dst, len);
}

VspStatus va_vspSet_64fc(Vsp64fc value, Vsp64fc* dst, int32_t len) {
    return setBody(va_ownSet128, value, dst, len);
}

VspStatus va_vspClear_8u(uint8_t* dst, int32_t len) {
    return clearBody(va_ownZeroBytesLarge, dst, len, 1);
}

VspStatus va_vspClear_64f(double* dst, int32_t len) {
    return clearBody(va_ownZeroBytesLarge, dst, len, sizeof(double));
}

}  // extern "C"
