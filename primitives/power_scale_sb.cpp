// SSE3 power spectrum (also the sm body) and scaling.
#include "primitives/fill.h"
#include "primitives/power_scale.h"
#include "primitives/power_scale_sse.h"

namespace {

// The SSE3 kernel, also the sm column's body: blocks that are not both 16-byte aligned load with
// lddqu.
void sb_ownMagSquared_64fc(const Vsp64fc* src, double* dst, size_t len) {
    sseMagSquared<true>(src, dst, len);
}

// Duplicate-loads the factor, and prefetches only when more than 131072 elements fall in blocks of
// four.
void sb_ownScale_64f_I(double value, double* v, size_t len) { sseScale<true>(value, v, len); }

}  // namespace

extern "C" {

VspStatus sb_vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len) {
    return checkThenRun(sb_ownMagSquared_64fc, len, src, dst);
}

VspStatus sb_vspScale_64f_I(double value, double* srcDst, int32_t len) {
    return scaleBody(value, srcDst, len, sb_vspClear_64f, sb_ownScale_64f_I);
}

}  // extern "C"
