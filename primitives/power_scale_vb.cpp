// AVX2 power spectrum (the SSE3 code in VEX encoding) and scaling.
#include <immintrin.h>

#include "primitives/fill.h"
#include "primitives/power_scale.h"
#include "primitives/power_scale_sse.h"

namespace {

constexpr size_t kScaleBlockCount = 16;

inline void scaleFour(double* p, __m256d f) {
    _mm256_storeu_pd(p, _mm256_mul_pd(_mm256_loadu_pd(p), f));
}

void vb_ownMagSquared_64fc(const Vsp64fc* src, double* dst, size_t len) {
    sseMagSquared<true>(src, dst, len);
}

// As va, but a vector of exactly 16 elements is one block wherever it starts, and after the
// blocks of 16 come groups of 4.
void vb_ownScale_64f_I(double value, double* v, size_t len) {
    uint8_t* p = reinterpret_cast<uint8_t*>(v);
    const __m256d f = _mm256_set1_pd(value);
    const size_t misalign = addressOf(p) & 31;
    size_t head = misalign != 0 ? (32 - misalign) / 8 : 0;
    if (len == kScaleBlockCount) {
        head = 0;
    } else if (len < kScaleBlockCount || (addressOf(p) & 7) != 0 || len < head + kScaleBlockCount) {
        head = len;
    }
    for (len -= head; head != 0; --head, p += 8) scaleOne(p, value);
    for (; len >= kScaleBlockCount; len -= kScaleBlockCount, p += 128) {
        for (int k = 0; k < 16; k += 4) scaleFour(reinterpret_cast<double*>(p) + k, f);
    }
    for (; len >= 4; len -= 4, p += 32) scaleFour(reinterpret_cast<double*>(p), f);
    for (; len != 0; --len, p += 8) scaleOne(p, value);
}

}  // namespace

extern "C" {

VspStatus vb_vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len) {
    return checkThenRun(vb_ownMagSquared_64fc, len, src, dst);
}

VspStatus vb_vspScale_64f_I(double value, double* srcDst, int32_t len) {
    return scaleBody(value, srcDst, len, vb_vspClear_64f, vb_ownScale_64f_I);
}

}  // extern "C"
