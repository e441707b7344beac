// Vector move: a copy between complex-double vectors that may overlap. The destination ends
// up holding what the source held before the call. Every kernel chooses its direction from
// the order of the two addresses alone (a source above the destination is copied from the
// front, one below it from the end) and makes, within each step, every load that a store of
// the step could disturb before that store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/entries.h"
#include "primitives/vsp_types.h"

extern "C" {

// Moves len complex doubles from src to dst. -8 for a null pointer (source tested first), -6
// for len <= 0, 0 otherwise; nothing is written on an error.
VspStatus vspMove_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len);

// Variant bodies: primitives/entries.h; sb serves the sm column.

// Move kernels: n >= 1 bytes, any alignment, any overlap. The pt body uses the C library's
// memmove.
void sa_ownMoveBytes(const void* src, void* dst, size_t n);  // SSE2
void sb_ownMoveBytes(const void* src, void* dst, size_t n);  // SSE2; serves sb and sm
void sc_ownMoveBytes(const void* src, void* dst, size_t n);  // the sb kernel
// Forward moves from 32 KiB on ascend with string moves, all others go to the Simd kernel:
// the sb kernel in VEX-encoded form.
void va_ownMoveBytes(const void* src, void* dst, size_t n);
void va_ownMoveBytesSimd(const void* src, void* dst, size_t n);
void vb_ownMoveBytes(const void* src, void* dst, size_t n);  // AVX, 32-byte pieces

}  // extern "C"
