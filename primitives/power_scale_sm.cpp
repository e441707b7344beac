// The sm scaling: the sb kernel compiled for the SSSE3 and MOVBE processor. Its power
// spectrum is the sb body.
#include "primitives/fill.h"
#include "primitives/power_scale.h"
#include "primitives/power_scale_sse.h"

namespace {

void sm_ownScale_64f_I(double value, double* v, size_t len) { sseScale<true>(value, v, len); }

}  // namespace

extern "C" {

VspStatus sm_vspScale_64f_I(double value, double* srcDst, int32_t len) {
    return scaleBody(value, srcDst, len, sm_vspClear_64f, sm_ownScale_64f_I);
}

}  // extern "C"
