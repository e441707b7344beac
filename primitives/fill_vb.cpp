// AVX2 fill of doubles; the complex fill and the clears are the va kernels.
#include <immintrin.h>

#include "primitives/cpu_features.h"
#include "primitives/fill.h"
#include "primitives/fill_body.h"
#include "primitives/unaligned_access.h"

namespace {

// Above this many doubles (2 MiB) a fill asks whether it outgrows the largest cache.
constexpr size_t kSet64LargeCount = 0x40000;
// From this many doubles on the blocks start at a 32-byte boundary.
constexpr size_t kSet64AlignCount = 29;

inline void storeOne(uint8_t* p, double value) { storeDouble(p, value); }

// Eight doubles from p as two 32-byte stores.
inline void storeEight(uint8_t* p, __m256d v) {
    _mm256_storeu_pd(reinterpret_cast<double*>(p), v);
    _mm256_storeu_pd(reinterpret_cast<double*>(p + 32), v);
}

}  // namespace

extern "C" {

void vb_ownSet64(double value, double* dst, size_t len) {
    uint8_t* p = reinterpret_cast<uint8_t*>(dst);
    const __m256d v = _mm256_broadcast_sd(&value);
    int32_t cacheBytes = 0;
    if (len > kSet64LargeCount && (addressOf(p) & 7) == 0 &&
        ownQueryCacheSize(&cacheBytes) == vspStatusOk &&
        len > static_cast<size_t>(cacheBytes >> 3)) {
        // Single elements up to a 64-byte boundary, then 64-byte non-temporal blocks.
        size_t head = (addressOf(p) & 63) != 0 ? 8 - (addressOf(p) & 63) / 8 : 0;
        if (head > len) head = len;
        for (len -= head; head != 0; --head, p += 8) storeOne(p, value);
        for (; len >= 8; len -= 8, p += 64) {
            _mm256_stream_pd(reinterpret_cast<double*>(p), v);
            _mm256_stream_pd(reinterpret_cast<double*>(p + 32), v);
        }
        _mm_sfence();
        for (; len != 0; --len, p += 8) storeOne(p, value);
        return;
    }
    if (len < 8) {
        uint32_t w[2];
        std::memcpy(w, &value, sizeof w);
        for (; len != 0; --len, p += 8) {
            store32bits(p, w[0]);
            store32bits(p + 4, w[1]);
        }
        return;
    }
    if (len >= kSet64AlignCount) {
        const size_t misalign = addressOf(p) & 31;
        size_t head = misalign != 0 ? (32 - misalign) / 8 : 0;
        if ((addressOf(p) & 7) != 0 || len < head + 8) {
            for (; len != 0; --len, p += 8) storeOne(p, value);
            return;
        }
        for (len -= head; head != 0; --head, p += 8) storeOne(p, value);
    }
    for (; len >= 8; len -= 8, p += 64) storeEight(p, v);
    if (len >= 4) {
        _mm256_storeu_pd(reinterpret_cast<double*>(p), v);
        len -= 4;
        p += 32;
    }
    for (; len != 0; --len, p += 8) storeOne(p, value);
}

VspStatus vb_vspSet_64f(double value, double* dst, int32_t len) {
    return setBody(vb_ownSet64, value, dst, len);
}

VspStatus vb_vspSet_64fc(Vsp64fc value, Vsp64fc* dst, int32_t len) {
    return setBody(va_ownSet128, value, dst, len);
}

VspStatus vb_vspClear_8u(uint8_t* dst, int32_t len) {
    return clearBody(va_ownZeroBytesLarge, dst, len, 1);
}

VspStatus vb_vspClear_64f(double* dst, int32_t len) {
    return clearBody(va_ownZeroBytesLarge, dst, len, sizeof(double));
}

}  // extern "C"
