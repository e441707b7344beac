#include "primitives/move.h"

// Columns pt, sa, sb, sm, sc, va, vb.
const VspDispatchRow<VspMove64fcFn> own_vsp_Dispatch_vspMove_64fc = {{
    pt_vspMove_64fc,
    sa_vspMove_64fc,
    sb_vspMove_64fc,
    sb_vspMove_64fc,
    sc_vspMove_64fc,
    va_vspMove_64fc,
    vb_vspMove_64fc,
}};

extern "C" VspStatus vspMove_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return own_vsp_Dispatch_vspMove_64fc.current()(src, dst, len);
}
