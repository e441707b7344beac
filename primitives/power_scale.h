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

#include "primitives/entries.h"
#include "primitives/vsp_types.h"

extern "C" {

VspStatus vspMagSquared_64fc(const Vsp64fc* src, double* dst, int32_t len);
VspStatus vspScale_64f_I(double value, double* srcDst, int32_t len);

// Variant bodies: primitives/entries.h. sm uses the sb power spectrum body; every variant
// has its own scaling body, which the FFT kernels call directly.

}  // extern "C"
