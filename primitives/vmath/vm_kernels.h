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
VspStatus sa_ownVmSinScalar(const double* x, double* y);
VspStatus sa_ownVmCosScalar(const double* x, double* y);

// Called for every element that carries a status, after its result is in dst[index]; the
// kernel takes dst[index] as the element's final result when the hook returns. Does nothing
// unless a test has installed an observer. Unary kernels pass the source as both argument
// vectors and the destination as both result vectors.
void ownVmErrorHook(VspStatus status, int32_t index, const double* arg1, const double* arg2,
                    double* res1, double* res2, const char* name);

}  // extern "C"

using VmErrorObserver = void (*)(VspStatus status, int32_t index, const double* arg1,
                                 const double* arg2, double* res1, double* res2, const char* name);

// Test seam: every later hook call goes to `observer` (null: back to doing nothing).
void ownVmSetErrorObserver(VmErrorObserver observer);
