// Vector fill and clear: every element set to one double or complex double, or every byte
// to zero. The value is copied bit for bit, never computed with, so NaN payloads, signalling
// NaNs and -0.0 arrive unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/entries.h"
#include "primitives/vsp_types.h"

extern "C" {

// dst[0 .. len-1] = value. -8 for a null dst, else -6 for len <= 0; nothing written then.
VspStatus vspSet_64f(double value, double* dst, int32_t len);
VspStatus vspSet_64fc(Vsp64fc value, Vsp64fc* dst, int32_t len);

// Variant bodies: primitives/entries.h; sm uses the sb bodies.

// Clears have no dispatch entry: code of one variant calls its own variant's body. len
// counts bytes for _8u and doubles for _64f; checks and statuses as for the sets.
VspStatus pt_vspClear_8u(uint8_t* dst, int32_t len);
VspStatus sa_vspClear_8u(uint8_t* dst, int32_t len);
VspStatus sb_vspClear_8u(uint8_t* dst, int32_t len);
VspStatus sm_vspClear_8u(uint8_t* dst, int32_t len);
VspStatus sc_vspClear_8u(uint8_t* dst, int32_t len);
VspStatus va_vspClear_8u(uint8_t* dst, int32_t len);
VspStatus vb_vspClear_8u(uint8_t* dst, int32_t len);
VspStatus pt_vspClear_64f(double* dst, int32_t len);
VspStatus sa_vspClear_64f(double* dst, int32_t len);
VspStatus sb_vspClear_64f(double* dst, int32_t len);
VspStatus sm_vspClear_64f(double* dst, int32_t len);
VspStatus sc_vspClear_64f(double* dst, int32_t len);
VspStatus va_vspClear_64f(double* dst, int32_t len);
VspStatus vb_vspClear_64f(double* dst, int32_t len);

// Kernels: counts of at least 1, destinations of any alignment, byte counts in size_t so
// that a vector of more than 2^31 - 1 bytes is cleared whole. The sa set and zero kernels
// also serve sb, sm and sc; the va set128 and zero kernels also serve vb. The large paths
// store non-temporally from about the size of the largest cache, closed by a store fence.
void pt_ownSet64(double value, double* dst, size_t len);
void pt_ownSet128(Vsp64fc value, Vsp64fc* dst, size_t len);
void pt_ownZeroBytes(uint8_t* dst, size_t n);
void sa_ownSet64(double value, double* dst, size_t len);
void sa_ownSet128(Vsp64fc value, Vsp64fc* dst, size_t len);
void sa_ownZeroBytes(uint8_t* dst, size_t n);
void va_ownSet64(double value, double* dst, size_t len);
void va_ownSet128(Vsp64fc value, Vsp64fc* dst, size_t len);
void va_ownZeroBytes(uint8_t* dst, size_t n);
void va_ownZeroBytesLarge(uint8_t* dst, size_t n);
void vb_ownSet64(double value, double* dst, size_t len);

}  // extern "C"
