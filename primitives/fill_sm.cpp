// The sm clear bodies, on the sa zero kernel; the sm column of the set entries holds the sb
// bodies.
#include "primitives/fill.h"
#include "primitives/fill_body.h"

extern "C" {

VspStatus sm_vspClear_8u(uint8_t* dst, int32_t len) {
    return clearBody(sa_ownZeroBytes, dst, len, 1);
}

VspStatus sm_vspClear_64f(double* dst, int32_t len) {
    return clearBody(sa_ownZeroBytes, dst, len, sizeof(double));
}

}  // extern "C"
