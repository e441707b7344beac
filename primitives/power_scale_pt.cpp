// Portable power spectrum and scaling in plain double arithmetic: each square and the sum
// are rounded to double, as the x87 unit rounds them at the program's 53-bit precision.
#include "primitives/fill.h"
#include "primitives/power_scale.h"
#include "primitives/power_scale_body.h"

namespace {

void pt_ownMagSquared(const Vsp64fc* src, double* dst, size_t len) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    for (size_t i = 0; i < len; ++i) storeDouble(out + 8 * i, magSquaredOne(in + 16 * i));
}

void pt_ownScale(double value, double* v, size_t len) {
    uint8_t* p = reinterpret_cast<uint8_t*>(v);
    for (size_t i = 0; i < len; ++i) scaleOne(p + 8 * i, value);
}

}  // namespace

extern "C" {

VspStatus pt_vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len) {
    return checkThenRun(pt_ownMagSquared, len, src, dst);
}

VspStatus pt_vspScale_64f_I(double value, double* srcDst, int32_t len) {
    return scaleBody(value, srcDst, len, pt_vspClear_64f, pt_ownScale);
}

}  // extern "C"
