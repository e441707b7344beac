// The sc fill and clear bodies, on the sa kernels.
#include "primitives/fill.h"
#include "primitives/fill_body.h"

extern "C" {

VspStatus sc_vspSet_64f(double value, double* dst, int32_t len) {
    return setBody(sa_ownSet64, value, dst, len);
}

VspStatus sc_vspSet_64fc(Vsp64fc value, Vsp64fc* dst, int32_t len) {
    return setBody(sa_ownSet128, value, dst, len);
}

VspStatus sc_vspClear_8u(uint8_t* dst, int32_t len) {
    return clearBody(sa_ownZeroBytes, dst, len, 1);
}

VspStatus sc_vspClear_64f(double* dst, int32_t len) {
    return clearBody(sa_ownZeroBytes, dst, len, sizeof(double));
}

}  // extern "C"
