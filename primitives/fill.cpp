#include "primitives/fill.h"

// Columns pt, sa, sb, sm, sc, va, vb; sm fills with the sb bodies.
const VspDispatchRow<VspStatus(double, double*, int32_t)> own_vsp_Dispatch_vspSet_64f = {{
    pt_vspSet_64f,
    sa_vspSet_64f,
    sb_vspSet_64f,
    sb_vspSet_64f,
    sc_vspSet_64f,
    va_vspSet_64f,
    vb_vspSet_64f,
}};

const VspDispatchRow<VspStatus(Vsp64fc, Vsp64fc*, int32_t)> own_vsp_Dispatch_vspSet_64fc = {{
    pt_vspSet_64fc,
    sa_vspSet_64fc,
    sb_vspSet_64fc,
    sb_vspSet_64fc,
    sc_vspSet_64fc,
    va_vspSet_64fc,
    vb_vspSet_64fc,
}};

extern "C" {

VspStatus vspSet_64f(double value, double* dst, int32_t len) {
    return own_vsp_Dispatch_vspSet_64f.current()(value, dst, len);
}

VspStatus vspSet_64fc(Vsp64fc value, Vsp64fc* dst, int32_t len) {
    return own_vsp_Dispatch_vspSet_64fc.current()(value, dst, len);
}

}  // extern "C"
