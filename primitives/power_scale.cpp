/*
 * Fills the power-spectrum and scaling dispatch rows, one body per processor column, and exports
 * entries that pass their arguments unchanged to whichever body the row's current() returns.
 */
#include "primitives/power_scale.h"

// Columns pt, sa, sb, sm, sc, va, vb.
const VspDispatchRow<VspMagSquaredFn> own_vsp_Dispatch_vspMagSquared_64fc = {{
    pt_vspMagSquared_64fc,
    sa_vspMagSquared_64fc,
    sb_vspMagSquared_64fc,
    sb_vspMagSquared_64fc,
    sc_vspMagSquared_64fc,
    va_vspMagSquared_64fc,
    vb_vspMagSquared_64fc,
}};

// Every column here names its own scaling body, while the power-spectrum row's sm column reuses
// sb.
const VspDispatchRow<VspScaleFn> own_vsp_Dispatch_vspScale_64f_I = {{
    pt_vspScale_64f_I,
    sa_vspScale_64f_I,
    sb_vspScale_64f_I,
    sm_vspScale_64f_I,
    sc_vspScale_64f_I,
    va_vspScale_64f_I,
    vb_vspScale_64f_I,
}};

extern "C" {

VspStatus vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len) {
    return own_vsp_Dispatch_vspMagSquared_64fc.current()(src, dst, len);
}

VspStatus vspScale_64f_I(double value, double* srcDst, int32_t len) {
    return own_vsp_Dispatch_vspScale_64f_I.current()(value, srcDst, len);
}

}  // extern "C"
