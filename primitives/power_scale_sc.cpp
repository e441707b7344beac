// The sc power spectrum (the sb code) and scaling (the sb kernel).
#include "primitives/fill.h"
#include "primitives/power_scale.h"
#include "primitives/power_scale_sse.h"

namespace {

void sc_ownMagSquared_64fc(const Vsp64fc* src, double* dst, size_t len) {
    sseMagSquared<true>(src, dst, len);
}

void sc_ownScale_64f_I(double value, double* v, size_t len) { sseScale<true>(value, v, len); }

}  // namespace

extern "C" {

VspStatus sc_vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len) {
    return checkThenRun(sc_ownMagSquared_64fc, len, src, dst);
}

VspStatus sc_vspScale_64f_I(double value, double* srcDst, int32_t len) {
    return scaleBody(value, srcDst, len, sc_vspClear_64f, sc_ownScale_64f_I);
}

}  // extern "C"
