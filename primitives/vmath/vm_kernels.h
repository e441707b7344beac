// The vector-mathematics kernels behind the kernel tables, and the routines they share.
// Library-internal: callers outside the library go through the wrappers of vmath.h.
#pragma once

#include <cstdint>

#include "primitives/vmath/vmath.h"

extern "C" {

// Portable kernels: every slot of the PT tables.
VspStatus pt_ownVmSin(const double* src, double* dst, int32_t len);
VspStatus pt_ownVmCos(const double* src, double* dst, int32_t len);

// For finite x with |x| >= 2^17: returns the quadrant q (0 .. 3) and writes hi and lo to
// out[0] and out[1] such that x = (4M + q)*pi/2 + hi + lo for an integer M, with
// |hi + lo| at most about pi/4.
int pt_ownVmReduceLarge(double x, double out[2]);

// SSE2 kernels: the 53-bit class (slots 0 and 1 of the SA tables) and the 26-bit class
// (slot 2).
VspStatus sa_ownVmSin_A53(const double* src, double* dst, int32_t len);
VspStatus sa_ownVmCos_A53(const double* src, double* dst, int32_t len);
VspStatus sa_ownVmSin_A26(const double* src, double* dst, int32_t len);
VspStatus sa_ownVmCos_A26(const double* src, double* dst, int32_t len);

// One element by the portable algorithm, for the lanes the 26-bit kernels cannot take. They
// always write *y and return vspStatusOutOfDomain for an infinite *x, else 0; they call no
// hook.
VspStatus sa_ownVmSinScalar(const double* x, double* y) noexcept;
VspStatus sa_ownVmCosScalar(const double* x, double* y) noexcept;

// SSSE3 kernels, which the SB and SC tables share (sm uses SB): slot 0 a polynomial kernel
// (pi in four parts, one odd polynomial of degree 15, the exact path of the 53-bit class for
// |x| beyond 2^24, cosine |x + pi/2| beyond 2^23); slot 1 the SSE2 53-bit kernel; slot 2 the
// SSE2 26-bit algorithm in blocks of eight. sc_ownVmCos_A26 is a copy for the SC table.
VspStatus sb_ownVmSin_Slot0(const double* src, double* dst, int32_t len);
VspStatus sb_ownVmCos_Slot0(const double* src, double* dst, int32_t len);
VspStatus sb_ownVmSin_A53(const double* src, double* dst, int32_t len);
VspStatus sb_ownVmCos_A53(const double* src, double* dst, int32_t len);
VspStatus sb_ownVmSin_A26(const double* src, double* dst, int32_t len);
VspStatus sb_ownVmCos_A26(const double* src, double* dst, int32_t len);
VspStatus sc_ownVmCos_A26(const double* src, double* dst, int32_t len);

// AVX kernels: the algorithms of the SSSE3 kernels on four-lane vectors, with the same
// results, except that the 53-bit kernels take blocks of eight, so a lane out of the table
// range sends seven neighbours through the exact reduction.
VspStatus va_ownVmSin_Slot0(const double* src, double* dst, int32_t len);
VspStatus va_ownVmCos_Slot0(const double* src, double* dst, int32_t len);
VspStatus va_ownVmSin_A53(const double* src, double* dst, int32_t len);
VspStatus va_ownVmCos_A53(const double* src, double* dst, int32_t len);
VspStatus va_ownVmSin_A26(const double* src, double* dst, int32_t len);
VspStatus va_ownVmCos_A26(const double* src, double* dst, int32_t len);

// AVX2 kernels: the same three algorithms with fused multiply-add (pi in three parts in
// slot 0, two in slot 2), so their last bits can differ from the other variants'.
VspStatus vb_ownVmSin_Slot0(const double* src, double* dst, int32_t len);
VspStatus vb_ownVmCos_Slot0(const double* src, double* dst, int32_t len);
VspStatus vb_ownVmSin_A53(const double* src, double* dst, int32_t len);
VspStatus vb_ownVmCos_A53(const double* src, double* dst, int32_t len);
VspStatus vb_ownVmSin_A26(const double* src, double* dst, int32_t len);
VspStatus vb_ownVmCos_A26(const double* src, double* dst, int32_t len);

// Copies of the SSE2 scalar routines for the 26-bit kernels of each variant; the AVX2
// copies fuse some of their multiply-adds.
VspStatus sb_ownVmSinScalar(const double* x, double* y) noexcept;
VspStatus sb_ownVmCosScalar(const double* x, double* y) noexcept;
VspStatus sc_ownVmCosScalar(const double* x, double* y) noexcept;
VspStatus va_ownVmSinScalar(const double* x, double* y) noexcept;
VspStatus va_ownVmCosScalar(const double* x, double* y) noexcept;
VspStatus vb_ownVmSinScalar(const double* x, double* y) noexcept;
VspStatus vb_ownVmCosScalar(const double* x, double* y) noexcept;

// The special-value routines of the polynomial and 53-bit kernels: an infinite *x gives
// *y = NaN (*x * 0.0) and vspStatusOutOfDomain; a NaN gives *y = *x * *x (quieted) and 0;
// any other value leaves *y alone and gives 0. No hook.
VspStatus sb_ownVmSinSpecial(const double* x, double* y) noexcept;
VspStatus sb_ownVmCosSpecial(const double* x, double* y) noexcept;
VspStatus va_ownVmSinSpecial(const double* x, double* y) noexcept;
VspStatus va_ownVmCosSpecial(const double* x, double* y) noexcept;
VspStatus vb_ownVmSinSpecial(const double* x, double* y) noexcept;
VspStatus vb_ownVmCosSpecial(const double* x, double* y) noexcept;

// Called for every element that carries a status, after its result is in dst[index]; the
// kernel takes dst[index] as the element's final result when the hook returns. Does nothing
// unless a test has installed an observer. Unary kernels pass the source as both argument
// vectors and the destination as both result vectors. It never throws, so the kernels that
// call it need no unwinding code (whose personality reference would be a weak symbol).
void ownVmErrorHook(VspStatus status, int32_t index, const double* arg1, const double* arg2,
                    double* res1, double* res2, const char* name) noexcept;

}  // extern "C"

using VmErrorObserver = void (*)(VspStatus status, int32_t index, const double* arg1,
                                 const double* arg2, double* res1, double* res2, const char* name);

// Test seam: every later hook call goes to `observer` (null: back to doing nothing).
void ownVmSetErrorObserver(VmErrorObserver observer);
