// SSE2 fill and clear. The sa kernels also serve the sb, sm and sc bodies.
#include "primitives/fill.h"
#include "primitives/fill_body.h"
#include "primitives/fill_sse2.h"

namespace {

// Above this many bytes (512 KiB) a clear asks whether it outgrows the largest cache.
constexpr size_t kZeroLargeBytes = 0x80000;

// 1 to 15 zero bytes: two overlapping 8- or 4-byte stores, or single bytes below 4.
inline void zeroTail(uint8_t* p, size_t n) {
    const __m128i z = _mm_setzero_si128();
    if (n >= 8) {
        if (n > 8) storeLow8(p, z);
        storeLow8(p + n - 8, z);
    } else if (n >= 4) {
        if (n > 4) store32bits(p, 0);
        store32bits(p + n - 4, 0);
    } else {
        for (size_t i = 0; i < n; ++i) p[i] = 0;
    }
}

}  // namespace

extern "C" {

void sa_ownSet64(double value, double* dst, size_t len) { sse2Set64(value, dst, len); }

void sa_ownSet128(Vsp64fc value, Vsp64fc* dst, size_t len) { sse2Set128(value, dst, len); }

void sa_ownZeroBytes(uint8_t* p, size_t n) {
    const __m128i z = _mm_setzero_si128();
    if (n < 16) {
        zeroTail(p, n);
        return;
    }
    if (const size_t misalign = addressOf(p) & 15; misalign != 0) {
        // 1, 2, 4 and 8 bytes as the distance to the boundary needs them.
        const size_t b = 16 - misalign;
        if ((b & 1) != 0) *p = 0;
        if ((b & 2) != 0) store16bits(p + (b & 1), 0);
        if ((b & 4) != 0) store32bits(p + (b & 3), 0);
        if ((b & 8) != 0) storeLow8(p + (b & 7), z);
        p += b;
        n -= b;
        if (n == 0) return;
    }
    if (n >= 64) {
        if (n > kZeroLargeBytes) {
            const int32_t cacheBytes = ownDescriptorCacheSize();
            if (cacheBytes != -1 && n >= static_cast<size_t>(cacheBytes)) {
                for (; n >= 16; n -= 16, p += 16) _mm_stream_si128(at(p), z);
                _mm_sfence();
                if (n != 0) zeroTail(p, n);
                return;
            }
        }
        for (; n >= 64; n -= 64, p += 64) {
            _mm_store_si128(at(p), z);
            _mm_store_si128(at(p + 16), z);
            _mm_store_si128(at(p + 32), z);
            _mm_store_si128(at(p + 48), z);
        }
    }
    for (; n >= 16; n -= 16, p += 16) _mm_store_si128(at(p), z);
    if (n != 0) zeroTail(p, n);
}

VspStatus sa_vspSet_64f(double value, double* dst, int32_t len) {
    return setBody(sa_ownSet64, value, dst, len);
}

VspStatus sa_vspSet_64fc(Vsp64fc value, Vsp64fc* dst, int32_t len) {
    return setBody(sa_ownSet128, value, dst, len);
}

VspStatus sa_vspClear_8u(uint8_t* dst, int32_t len) {
    return clearBody(sa_ownZeroBytes, dst, len, 1);
}

VspStatus sa_vspClear_64f(double* dst, int32_t len) {
    return clearBody(sa_ownZeroBytes, dst, len, sizeof(double));
}

}  // extern "C"
