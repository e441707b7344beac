#include "primitives/copy.h"

// Columns pt, sa, sb, sm, sc, va, vb; sm shares the sb body except for 16-byte elements.
const VspDispatchRow<VspCopy8uFn> own_vsp_Dispatch_vspCopy_8u = {{
    pt_vspCopy_8u,
    sa_vspCopy_8u,
    sb_vspCopy_8u,
    sb_vspCopy_8u,
    sc_vspCopy_8u,
    va_vspCopy_8u,
    vb_vspCopy_8u,
}};
const VspDispatchRow<VspCopy16sFn> own_vsp_Dispatch_vspCopy_16s = {{
    pt_vspCopy_16s,
    sa_vspCopy_16s,
    sb_vspCopy_16s,
    sb_vspCopy_16s,
    sc_vspCopy_16s,
    va_vspCopy_16s,
    vb_vspCopy_16s,
}};
const VspDispatchRow<VspCopy32fFn> own_vsp_Dispatch_vspCopy_32f = {{
    pt_vspCopy_32f,
    sa_vspCopy_32f,
    sb_vspCopy_32f,
    sb_vspCopy_32f,
    sc_vspCopy_32f,
    va_vspCopy_32f,
    vb_vspCopy_32f,
}};
const VspDispatchRow<VspCopy64fFn> own_vsp_Dispatch_vspCopy_64f = {{
    pt_vspCopy_64f,
    sa_vspCopy_64f,
    sb_vspCopy_64f,
    sb_vspCopy_64f,
    sc_vspCopy_64f,
    va_vspCopy_64f,
    vb_vspCopy_64f,
}};
const VspDispatchRow<VspCopy64fcFn> own_vsp_Dispatch_vspCopy_64fc = {{
    pt_vspCopy_64fc,
    sa_vspCopy_64fc,
    sb_vspCopy_64fc,
    sm_vspCopy_64fc,
    sc_vspCopy_64fc,
    va_vspCopy_64fc,
    vb_vspCopy_64fc,
}};

extern "C" {

VspStatus vspCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_8u.current()(src, dst, len);
}
VspStatus vspCopy_16s(const int16_t* src, int16_t* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_16s.current()(src, dst, len);
}
VspStatus vspCopy_32f(const float* src, float* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_32f.current()(src, dst, len);
}
// Complex floats are 8-byte elements: the double bodies copy them unchanged.
VspStatus vspCopy_32fc(const Vsp32fc* src, Vsp32fc* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_64f.current()(reinterpret_cast<const double*>(src),
                                                  reinterpret_cast<double*>(dst), len);
}
VspStatus vspCopy_64f(const double* src, double* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_64f.current()(src, dst, len);
}
VspStatus vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_64fc.current()(src, dst, len);
}
VspStatus vspCopy_64sc(const Vsp64sc* src, Vsp64sc* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_64fc.current()(reinterpret_cast<const Vsp64fc*>(src),
                                                   reinterpret_cast<Vsp64fc*>(dst), len);
}

}  // extern "C"
