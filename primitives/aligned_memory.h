// 64-byte-aligned blocks for sample buffers, FFT records and work buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/entries.h"
#include "primitives/vsp_types.h"

// The heap functions the library allocates through; it calls only `allocate` and `release`.
struct VspMemHooks {
    void* (*allocate)(size_t bytes);
    void* (*allocateZeroed)(size_t count, size_t bytes);
    void* (*reallocate)(void* block, size_t bytes);
    void (*release)(void* block);
};

// Initially malloc, calloc, realloc and free.
extern VspMemHooks own_vsp_MemHooks;

// A block is the first 64-byte boundary at least one pointer past the raw address the hook
// returned; the pointer-sized word just below it holds that raw address.
constexpr size_t kVspAlignBytes = 64;
constexpr size_t kVspAllocOverheadBytes = kVspAlignBytes + sizeof(void*);

extern "C" {

void* vspCoreAlloc(int32_t lengthBytes);  // null for a length <= 0 or a failed hook
void vspCoreRelease(void* block);         // null is ignored

// Each returns count elements, uninitialised, or null when the count is not positive, the
// byte size exceeds INT32_MAX or the heap is exhausted.
uint8_t* vspAlloc_8u(int32_t count);
int8_t* vspAlloc_8s(int32_t count);
int16_t* vspAlloc_16s(int32_t count);
float* vspAlloc_32f(int32_t count);
int32_t* vspAlloc_32s(int32_t count);
double* vspAlloc_64f(int32_t count);
Vsp32fc* vspAlloc_32fc(int32_t count);
Vsp64fc* vspAlloc_64fc(int32_t count);
void vspDealloc(void* block);

// Variant bodies (primitives/entries.h): pt; sa serving sa, sc, va, vb; sb serving sb, sm.
// They behave alike.

}  // extern "C"
