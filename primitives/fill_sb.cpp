// The sb fill and clear bodies, on the sa kernels.
#include "primitives/fill.h"
#include "primitives/fill_body.h"

extern "C" {

VspStatus sb_vspSet_64f(double value, double* dst, int32_t len) {
    return setBody(sa_ownSet64, value, dst, len);
}

VspStatus sb_vspSet_64fc(Vsp64fc value, Vsp64fc* dst, int32_t len) {
    return setBody(sa_ownSet128, value, dst, len);
}

VspStatus sb_vspClear_8u(uint8_t* dst, int32_t len) {
    return clearBody(sa_ownZeroBytes, dst, len, 1);
}

VspStatus sb_vspClear_64f(double* dst, int32_t len) {
    return clearBody(sa_ownZeroBytes, dst, len, sizeof(double));
}

}  // extern "C"
