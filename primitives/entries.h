// The primitives' dispatched entries, each once: name, signature, and the variant whose body
// serves each column pt, sa, sb, sm, sc, va, vb (see primitives/registry.h). This list makes
// the variant bodies' prototypes, the rows own_vsp_Dispatch_<name> and the entry points
// (primitives/entries.cpp); the tests and benchmarks walk it too. An entry that reads another
// entry's row (vspCopy_32fc, vspAlloc_32s, ...) is written beside its concept instead.
#pragma once

#include <cstdint>

#include "primitives/registry.h"
#include "primitives/vsp_types.h"

// Allocation: pt; sa serves sa, sc, va, vb; sb serves sb, sm. Copy and move: sb serves sm
// except for the 16-byte copy. Multiply: sb serves sm and sc; the other products sm.
#define VSP_PRIMITIVE_ENTRIES(X)                                                                  \
    X(vspAlloc_8u, uint8_t*, (int32_t count), (count), pt, sa, sb, sb, sa, sa, sa)                \
    X(vspAlloc_16s, int16_t*, (int32_t count), (count), pt, sa, sb, sb, sa, sa, sa)               \
    X(vspAlloc_32f, float*, (int32_t count), (count), pt, sa, sb, sb, sa, sa, sa)                 \
    X(vspAlloc_64f, double*, (int32_t count), (count), pt, sa, sb, sb, sa, sa, sa)                \
    X(vspAlloc_64fc, Vsp64fc*, (int32_t count), (count), pt, sa, sb, sb, sa, sa, sa)              \
    X(vspDealloc, void, (void* block), (block), pt, sa, sb, sb, sa, sa, sa)                       \
    X(vspCopy_8u, VspStatus, (const uint8_t* src, uint8_t* dst, int32_t len), (src, dst, len),   \
      pt, sa, sb, sb, sc, va, vb)                                                                 \
    X(vspCopy_16s, VspStatus, (const int16_t* src, int16_t* dst, int32_t len), (src, dst, len),  \
      pt, sa, sb, sb, sc, va, vb)                                                                 \
    X(vspCopy_32f, VspStatus, (const float* src, float* dst, int32_t len), (src, dst, len), pt,  \
      sa, sb, sb, sc, va, vb)                                                                     \
    X(vspCopy_64f, VspStatus, (const double* src, double* dst, int32_t len), (src, dst, len),    \
      pt, sa, sb, sb, sc, va, vb)                                                                 \
    X(vspCopy_64fc, VspStatus, (const Vsp64fc* src, Vsp64fc* dst, int32_t len), (src, dst, len), \
      pt, sa, sb, sm, sc, va, vb)                                                                 \
    X(vspMove_64fc, VspStatus, (const Vsp64fc* src, Vsp64fc* dst, int32_t len), (src, dst, len), \
      pt, sa, sb, sb, sc, va, vb)                                                                 \
    X(vspSet_64f, VspStatus, (double value, double* dst, int32_t len), (value, dst, len), pt,    \
      sa, sb, sb, sc, va, vb)                                                                     \
    X(vspSet_64fc, VspStatus, (Vsp64fc value, Vsp64fc* dst, int32_t len), (value, dst, len), pt, \
      sa, sb, sb, sc, va, vb)                                                                     \
    X(vspMul_64fc, VspStatus,                                                                     \
      (const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len),                      \
      (src1, src2, dst, len), pt, sa, sb, sm, sb, va, vb)                                         \
    X(vspMulAccumulate_64fc, VspStatus,                                                           \
      (const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst, int32_t len),                   \
      (src1, src2, srcDst, len), pt, sa, sb, sb, sc, va, vb)                                      \
    X(vspConj_64fc_I, VspStatus, (Vsp64fc * srcDst, int32_t len), (srcDst, len), pt, sa, sb, sb, \
      sc, va, vb)                                                                                 \
    X(vspMagSquared_64fc, VspStatus, (const Vsp64fc* src, double* dst, int32_t len),              \
      (src, dst, len), pt, sa, sb, sb, sc, va, vb)                                                \
    X(vspScale_64f_I, VspStatus, (double value, double* srcDst, int32_t len),                     \
      (value, srcDst, len), pt, sa, sb, sm, sc, va, vb)                                           \
    X(vspLog10_64f_A26, VspStatus, (const double* src, double* dst, int32_t len),                 \
      (src, dst, len), pt, sa, sb, sm, sc, va, vb)

extern "C" {
VSP_PRIMITIVE_ENTRIES(VSP_DECLARE_BODIES)
}  // extern "C"

VSP_PRIMITIVE_ENTRIES(VSP_DECLARE_ROW)
