// The decimal-logarithm kernels behind the log10 kernel tables, and the per-element routines
// they share. Library-internal: callers outside the library go through the wrappers of
// vmath.h. Every kernel keeps the contract of vmath.h; log10 of a zero gives minus infinity
// and vspStatusLogOfZero (18), of a negative number (minus infinity included) NaN and
// vspStatusOutOfDomain (19).
#pragma once

#include <cstdint>

#include "primitives/vmath/vmath.h"

extern "C" {

// Portable: every slot of the PT table. 65-entry table, polynomial of degree 9.
VspStatus pt_ownVmLog10(const double* src, double* dst, int32_t len);

// SSE2. The 26-bit class (slot 2 of the SA, SB and SC tables): 257-entry table, polynomial of
// degree 2. The 53-bit class (slots 0 and 1 of SA, slot 1 of SB and SC): 513-entry table,
// polynomial of degree 5, split reconstruction.
VspStatus sa_ownVmLog10_A26(const double* src, double* dst, int32_t len);
VspStatus sa_ownVmLog10_A53(const double* src, double* dst, int32_t len);

// One element of sa_ownVmLog10_A26, any argument; arguments that are not positive normal
// numbers go through the x87 logarithm. Writes *y, returns 0, 18 or 19; calls no hook.
VspStatus sa_ownVmLog10Scalar(const double* x, double* y);
// One element of sa_ownVmLog10_A53, any argument; same form.
VspStatus sa_ownVmLog10Special(const double* x, double* y);

// x87 support of sa_ownVmLog10_A26. The first masks the six x87 exceptions and returns the
// control word to load back, or -1 when none was unmasked; the second clears the x87
// exception flags and then loads that word back. The third is log10(2)*log2(x) by FYL2X at the
// x87 precision the caller set, rounded to double: minus infinity for zeros, NaN for negative
// numbers.
int32_t sa_ownVmX87MaskExceptions();
void sa_ownVmX87Restore(int32_t savedControlWord);
double sa_ownVmLog10X87(double x);

// Slot 0 of the SB and SC tables: approximate reciprocal, 513-entry table, polynomial of
// degree 5.
VspStatus sb_ownVmLog10_Slot0(const double* src, double* dst, int32_t len);
VspStatus sc_ownVmLog10_Slot0(const double* src, double* dst, int32_t len);

// AVX: slots 0 and 2 (the same kernel) and slot 1 of the VA table.
VspStatus va_ownVmLog10_Slot0(const double* src, double* dst, int32_t len);
VspStatus va_ownVmLog10_A53(const double* src, double* dst, int32_t len);

// AVX2 with FMA: slots 0, 1 and 2 of the VF table.
VspStatus vb_ownVmLog10_Slot0(const double* src, double* dst, int32_t len);
VspStatus vb_ownVmLog10_A53(const double* src, double* dst, int32_t len);
VspStatus vb_ownVmLog10_A26(const double* src, double* dst, int32_t len);

// The portable per-element algorithm in double arithmetic (vb: the polynomial with fused
// multiply-adds), for the lanes the SIMD kernels leave out. They always write *y and return
// 0, 18 or 19; they call no hook.
VspStatus sb_ownVmLog10Scalar(const double* x, double* y);
VspStatus sc_ownVmLog10Scalar(const double* x, double* y);
VspStatus va_ownVmLog10Scalar(const double* x, double* y);
VspStatus vb_ownVmLog10Scalar(const double* x, double* y);

}  // extern "C"
