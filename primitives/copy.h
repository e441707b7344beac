// Vector copy between vectors that do not overlap (vspMove_64fc handles overlap). The copy is
// bitwise: elements are never interpreted, so every entry is a byte copy of len x element size
// bytes, formed in size_t so that a vector of more than 2^31 bytes is copied whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/entries.h"
#include "primitives/vsp_types.h"

extern "C" {

// Copies len elements from src to dst. -8 for a null pointer (source tested first), -6 for
// len <= 0, 0 otherwise; nothing is written on an error.
VspStatus vspCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len);
VspStatus vspCopy_16s(const int16_t* src, int16_t* dst, int32_t len);
VspStatus vspCopy_32f(const float* src, float* dst, int32_t len);
// vspCopy_32fc reads the vspCopy_64f row and vspCopy_64sc the vspCopy_64fc row.
VspStatus vspCopy_32fc(const Vsp32fc* src, Vsp32fc* dst, int32_t len);
VspStatus vspCopy_64f(const double* src, double* dst, int32_t len);
VspStatus vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len);
VspStatus vspCopy_64sc(const Vsp64sc* src, Vsp64sc* dst, int32_t len);

// Variant bodies (primitives/entries.h) check as the entries do. Code of one variant may
// call that variant's vspCopy_8u body with a byte count.

// Byte-copy kernels: n >= 1 bytes, any alignment, no overlap. The SSE2-family kernels store
// non-temporally (and fence) when n is large against the cache that ownDescriptorCacheSize
// reports; vb_ownCopyBytes and vb_ownCopyBytesString are the va routines themselves.
void pt_ownCopyBytes(const void* src, void* dst, size_t n);
void sa_ownCopyBytes(const void* src, void* dst, size_t n);
void sb_ownCopyBytes(const void* src, void* dst, size_t n);        // SSE2 only; serves sb and sm
void sc_ownCopyBytes(const void* src, void* dst, size_t n);        // SSSE3
void va_ownCopyBytes(const void* src, void* dst, size_t n);        // AVX, meant for n < 0x8000
void va_ownCopyBytesString(const void* src, void* dst, size_t n);  // ascending string moves

// The SSSE3 kernel with a 32-bit byte count (n >= 1), as the sb FFT kernels call it.
void sb_ownCopyBytesSsse3(const void* src, void* dst, int32_t n);

}  // extern "C"

