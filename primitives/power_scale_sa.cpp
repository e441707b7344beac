// SSE2 power spectrum and scaling.
#include "primitives/fill.h"
#include "primitives/power_scale.h"
#include "primitives/power_scale_sse.h"

namespace {

// With kSse3Loads false, blocks that are not both 16-byte aligned load through _mm_loadu_pd, and
// the len % 8 tail goes one element at a time.
void sa_ownMagSquared_64fc(const Vsp64fc* src, double* dst, size_t len) {
    sseMagSquared<false>(src, dst, len);
}

// Broadcasts value with _mm_set1_pd and prefetches above 65536 block elements.
void sa_ownScale_64f_I(double value, double* v, size_t len) { sseScale<false>(value, v, len); }

}  // namespace

extern "C" {

VspStatus sa_vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len) {
    return checkThenRun(sa_ownMagSquared_64fc, len, src, dst);
}

VspStatus sa_vspScale_64f_I(double value, double* srcDst, int32_t len) {
    return scaleBody(value, srcDst, len, sa_vspClear_64f, sa_ownScale_64f_I);
}

}  // extern "C"
