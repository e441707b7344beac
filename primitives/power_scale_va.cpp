// AVX power spectrum (the SSE3 code in VEX encoding) and scaling.
#include <immintrin.h>

#include "primitives/fill.h"
#include "primitives/power_scale.h"
#include "primitives/power_scale_sse.h"

namespace {

// Sixteen elements as four 256-bit multiplies.
inline void scaleSixteen(double* p, __m256d f) {
    for (int k = 0; k < 16; k += 4)
        _mm256_storeu_pd(p + k, _mm256_mul_pd(_mm256_loadu_pd(p + k), f));
}

void va_ownMagSquared_64fc(const Vsp64fc* src, double* dst, size_t len) {
    sseMagSquared<true>(src, dst, len);
}

// Below 16 elements, or on a vector not 8-byte aligned, one element per step; otherwise
// single elements up to a 32-byte boundary, then blocks of 16.
void va_ownScale_64f_I(double value, double* v, size_t len) {
    uint8_t* p = reinterpret_cast<uint8_t*>(v);
    const size_t misalign = addressOf(p) & 31;
    size_t head = misalign != 0 ? (32 - misalign) / 8 : 0;
    if (len < 16 || (addressOf(p) & 7) != 0 || len < head + 16) head = len;
    for (len -= head; head != 0; --head, p += 8) scaleOne(p, value);
    const __m256d f = _mm256_set1_pd(value);
    for (; len >= 16; len -= 16, p += 128) scaleSixteen(reinterpret_cast<double*>(p), f);
    for (; len != 0; --len, p += 8) scaleOne(p, value);
}

}  // namespace

extern "C" {

VspStatus va_vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len) {
    return checkThenRun(va_ownMagSquared_64fc, len, src, dst);
}

VspStatus va_vspScale_64f_I(double value, double* srcDst, int32_t len) {
    return scaleBody(value, srcDst, len, va_vspClear_64f, va_ownScale_64f_I);
}

}  // extern "C"
