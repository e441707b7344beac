// Element-wise complex-double multiply, multiply-accumulate and conjugate.
//
// With a = src1[i], b = src2[i] and d the destination element before the call:
//   multiply             dst[i] = a * b: re = ar*br - ai*bi, im = ar*bi + ai*br, each product
//                        rounded to double; vb fuses: re = fma(ar, br, -(ai*bi)),
//                        im = fma(ai, br, ar*bi).
//   multiply-accumulate  dst[i] = d + a * b, no fused operation, added in one of three orders:
//                          pt, sa      re = (ar*br + dr) - ai*bi   im = (ar*bi + di) + ai*br
//                          sb, sm, sc  re = (ar*br + dr) - ai*bi   im = (ai*br + di) + ar*bi
//                          va, vb      re = (ar*br - ai*bi) + dr   im = (ai*br + ar*bi) + di
//   conjugate            the sign bit of every imaginary part flips; nothing else changes,
//                        a signalling NaN stays signalling.
//
// The destination may be the very same vector as a source; any other overlap is outside the
// contract. Status: -8 for a null pointer, else -6 for len <= 0 (nothing touched), else 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/dispatch.h"
#include "primitives/vsp_types.h"

using VspMulFn = VspStatus(const Vsp64fc*, const Vsp64fc*, Vsp64fc*, int32_t);
using VspConjFn = VspStatus(Vsp64fc*, int32_t);

extern "C" {

VspStatus vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len);
VspStatus vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                int32_t len);
VspStatus vspConj_64fc_I(Vsp64fc* srcDst, int32_t len);

// Multiply bodies: sc uses the sb body.
VspMulFn pt_vspMul_64fc, sa_vspMul_64fc, sb_vspMul_64fc, sm_vspMul_64fc, va_vspMul_64fc,
    vb_vspMul_64fc;
// Multiply-accumulate and conjugate bodies: sm uses the sb bodies.
VspMulFn pt_vspMulAccumulate_64fc, sa_vspMulAccumulate_64fc, sb_vspMulAccumulate_64fc,
    sc_vspMulAccumulate_64fc, va_vspMulAccumulate_64fc, vb_vspMulAccumulate_64fc;
VspConjFn pt_vspConj_64fc_I, sa_vspConj_64fc_I, sb_vspConj_64fc_I, sc_vspConj_64fc_I,
    va_vspConj_64fc_I, vb_vspConj_64fc_I;

}  // extern "C"

extern const VspDispatchRow<VspMulFn> own_vsp_Dispatch_vspMul_64fc;
extern const VspDispatchRow<VspMulFn> own_vsp_Dispatch_vspMulAccumulate_64fc;
extern const VspDispatchRow<VspConjFn> own_vsp_Dispatch_vspConj_64fc_I;
