// Power spectrum of a complex vector and in-place scaling of a real one.
//
//   power spectrum  dst[i] = re*re + im*im of src[i]; each square rounded to double before
//                   the sum. dst must not overlap src.
//   scaling         value 1.0 leaves the vector untouched; 0.0 or -0.0 clears it to +0.0
//                   through the same variant's vspClear_64f body, whatever it held; any other
//                   value (NaN included) multiplies every element, one rounding each.
// Status: -8 for a null pointer, else -6 for len <= 0 (nothing touched), else 0.
#pragma once

#include <cstdint>

#include "primitives/dispatch.h"
#include "primitives/vsp_types.h"

using VspMagSquaredFn = VspStatus(const Vsp64fc*, double*, int32_t);
using VspScaleFn = VspStatus(double, double*, int32_t);

extern "C" {

VspStatus vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len);
VspStatus vspScale_64f_I(double value, double* srcDst, int32_t len);

// Power spectrum bodies: sm uses the sb body.
VspMagSquaredFn pt_vspMagSquared_64fc, sa_vspMagSquared_64fc, sb_vspMagSquared_64fc,
    sc_vspMagSquared_64fc, va_vspMagSquared_64fc, vb_vspMagSquared_64fc;
// Scaling bodies, one per variant; the FFT kernels call their own variant's directly.
VspScaleFn pt_vspScale_64f_I, sa_vspScale_64f_I, sb_vspScale_64f_I, sm_vspScale_64f_I,
    sc_vspScale_64f_I, va_vspScale_64f_I, vb_vspScale_64f_I;

}  // extern "C"

extern const VspDispatchRow<VspMagSquaredFn> own_vsp_Dispatch_vspMagSquared_64fc;
extern const VspDispatchRow<VspScaleFn> own_vsp_Dispatch_vspScale_64f_I;
