// Vector mathematics: element-wise sine, cosine and decimal logarithm of vectors of doubles.
//
// Every function exists once per processor variant as an exported wrapper. A wrapper fetches
// a kernel from its variant's kernel table of three accuracy slots and calls it:
//   slot 1  the 53-bit class (the one the sine and cosine wrappers call);
//   slot 2  the 26-bit class (the one the log10 wrappers call);
//   slot 0  a class whose cost lies between the two, on the variants with a kernel for it.
// Beside every kernel table lies a table of three cost figures, the relative cost per
// element of each slot's kernel; nothing in the library reads them.
//
// Kernel contract: a length of 0 or less returns vspStatusBadLength (-6) before the pointers
// are looked at; a null source or destination returns vspStatusNullPointer (-8). Otherwise
// every element is computed, even after special ones, and the call returns 0 or the status
// of the special element with the highest index: vspStatusOutOfDomain (19) for an infinite
// argument, whose result is NaN; a NaN argument gives a quiet NaN and no status. log10 of a
// zero gives minus infinity and vspStatusLogOfZero (18), of a negative number (minus infinity
// included) NaN and vspStatusOutOfDomain (19); plus infinity and NaN give themselves (the NaN
// quiet) without status. The caller's MXCSR, flags included, is as it was when the call
// returns. Source and destination may be the same vector; partly overlapping vectors are not
// supported.
#pragma once

#include <cstdint>

#include "primitives/entries.h"
#include "primitives/vsp_types.h"

using VspVmKernel = VspStatus (*)(const double* src, double* dst, int32_t len);

extern "C" {

// Kernel tables by table letters: pt uses PT, sa SA, sb and sm SB, sc SC, va VA, vb VF.
extern const VspVmKernel own_vsp_dSin_PT_ttab[3];
extern const VspVmKernel own_vsp_dSin_SA_ttab[3];
extern const VspVmKernel own_vsp_dSin_SB_ttab[3];
extern const VspVmKernel own_vsp_dSin_SC_ttab[3];
extern const VspVmKernel own_vsp_dSin_VA_ttab[3];
extern const VspVmKernel own_vsp_dSin_VF_ttab[3];
extern const VspVmKernel own_vsp_dCos_PT_ttab[3];
extern const VspVmKernel own_vsp_dCos_SA_ttab[3];
extern const VspVmKernel own_vsp_dCos_SB_ttab[3];
extern const VspVmKernel own_vsp_dCos_SC_ttab[3];
extern const VspVmKernel own_vsp_dCos_VA_ttab[3];
extern const VspVmKernel own_vsp_dCos_VF_ttab[3];
extern const VspVmKernel own_vsp_dLog10_PT_ttab[3];
extern const VspVmKernel own_vsp_dLog10_SA_ttab[3];
extern const VspVmKernel own_vsp_dLog10_SB_ttab[3];
extern const VspVmKernel own_vsp_dLog10_SC_ttab[3];
extern const VspVmKernel own_vsp_dLog10_VA_ttab[3];
extern const VspVmKernel own_vsp_dLog10_VF_ttab[3];

// Cost figures, parallel to the slots of the kernel table of the same name.
extern const float own_vsp_dSin_PT_ctab[3];
extern const float own_vsp_dSin_SA_ctab[3];
extern const float own_vsp_dSin_SB_ctab[3];
extern const float own_vsp_dSin_SC_ctab[3];
extern const float own_vsp_dSin_VA_ctab[3];
extern const float own_vsp_dSin_VF_ctab[3];
extern const float own_vsp_dCos_PT_ctab[3];
extern const float own_vsp_dCos_SA_ctab[3];
extern const float own_vsp_dCos_SB_ctab[3];
extern const float own_vsp_dCos_SC_ctab[3];
extern const float own_vsp_dCos_VA_ctab[3];
extern const float own_vsp_dCos_VF_ctab[3];
extern const float own_vsp_dLog10_PT_ctab[3];
extern const float own_vsp_dLog10_SA_ctab[3];
extern const float own_vsp_dLog10_SB_ctab[3];
extern const float own_vsp_dLog10_SC_ctab[3];
extern const float own_vsp_dLog10_VA_ctab[3];
extern const float own_vsp_dLog10_VF_ctab[3];

// The wrappers: slot 1 of the variant's sine or cosine table. The FFT set-up of a variant
// builds its twiddles through its own variant's pair.
VspStatus pt_vspSin_64f_A53(const double* src, double* dst, int32_t len);
VspStatus sa_vspSin_64f_A53(const double* src, double* dst, int32_t len);
VspStatus sb_vspSin_64f_A53(const double* src, double* dst, int32_t len);
VspStatus sm_vspSin_64f_A53(const double* src, double* dst, int32_t len);
VspStatus sc_vspSin_64f_A53(const double* src, double* dst, int32_t len);
VspStatus va_vspSin_64f_A53(const double* src, double* dst, int32_t len);
VspStatus vb_vspSin_64f_A53(const double* src, double* dst, int32_t len);
VspStatus pt_vspCos_64f_A53(const double* src, double* dst, int32_t len);
VspStatus sa_vspCos_64f_A53(const double* src, double* dst, int32_t len);
VspStatus sb_vspCos_64f_A53(const double* src, double* dst, int32_t len);
VspStatus sm_vspCos_64f_A53(const double* src, double* dst, int32_t len);
VspStatus sc_vspCos_64f_A53(const double* src, double* dst, int32_t len);
VspStatus va_vspCos_64f_A53(const double* src, double* dst, int32_t len);
VspStatus vb_vspCos_64f_A53(const double* src, double* dst, int32_t len);

// The log10 wrappers, slot 2 of each variant's log10 table, are the bodies of the dispatch
// entry vspLog10_64f_A26 (primitives/entries.h); the receiver converts power spectra to
// decibels through it.
VspStatus vspLog10_64f_A26(const double* src, double* dst, int32_t len);

}  // extern "C"
