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

#include "primitives/entries.h"
#include "primitives/vsp_types.h"

extern "C" {

VspStatus vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len);
VspStatus vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                int32_t len);
VspStatus vspConj_64fc_I(Vsp64fc* srcDst, int32_t len);

// Variant bodies: primitives/entries.h. The multiply of sc is the sb body; the
// multiply-accumulate and conjugate of sm are the sb bodies.

}  // extern "C"
