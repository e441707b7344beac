/*
 * Binds the three exported complex entries to their variant bodies. Each row holds one body per
 * variant column, and a column may reuse another's body, as the sb body fills the sc slot of the
 * multiply row and the sm slot of the other two. Each entry passes its arguments unchanged to the
 * body its row's current() returns and returns that body's status.
 */
#include "primitives/complex_mul.h"

// Columns pt, sa, sb, sm, sc, va, vb.
const VspDispatchRow<VspMulFn> own_vsp_Dispatch_vspMul_64fc = {{
    pt_vspMul_64fc,
    sa_vspMul_64fc,
    sb_vspMul_64fc,
    sm_vspMul_64fc,
    sb_vspMul_64fc,
    va_vspMul_64fc,
    vb_vspMul_64fc,
}};

const VspDispatchRow<VspMulFn> own_vsp_Dispatch_vspMulAccumulate_64fc = {{
    pt_vspMulAccumulate_64fc,
    sa_vspMulAccumulate_64fc,
    sb_vspMulAccumulate_64fc,
    sb_vspMulAccumulate_64fc,
    sc_vspMulAccumulate_64fc,
    va_vspMulAccumulate_64fc,
    vb_vspMulAccumulate_64fc,
}};

const VspDispatchRow<VspConjFn> own_vsp_Dispatch_vspConj_64fc_I = {{
    pt_vspConj_64fc_I,
    sa_vspConj_64fc_I,
    sb_vspConj_64fc_I,
    sb_vspConj_64fc_I,
    sc_vspConj_64fc_I,
    va_vspConj_64fc_I,
    vb_vspConj_64fc_I,
}};

extern "C" {

VspStatus vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len) {
    return own_vsp_Dispatch_vspMul_64fc.current()(src1, src2, dst, len);
}

VspStatus vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                int32_t len) {
    return own_vsp_Dispatch_vspMulAccumulate_64fc.current()(src1, src2, srcDst, len);
}

VspStatus vspConj_64fc_I(Vsp64fc* srcDst, int32_t len) {
    return own_vsp_Dispatch_vspConj_64fc_I.current()(srcDst, len);
}

}  // extern "C"
