/*
 * Hands out 64-byte-aligned blocks. vspCoreAlloc takes extra room from the allocate hook, rounds
 * up to the next boundary and stores the raw address in the word just below. vspCoreRelease reads
 * that word back and passes it to the release hook. The typed allocators check the count and byte
 * size before going through vspCoreAlloc.
 */
#include "primitives/aligned_memory.h"

#include <climits>
#include <cstdlib>

VspMemHooks own_vsp_MemHooks = {std::malloc, std::calloc, std::realloc, std::free};

namespace {

// The byte size is formed in size_t: in 32 bits a large count would wrap to a small
// positive size and hand out a block too short for the count.
template <typename T>
T* allocElements(int32_t count) {
    if (count <= 0) return nullptr;
    // Example: 300,000,000 doubles make 2,400,000,000 bytes, above INT32_MAX, so the result is
    // null.
    const size_t bytes = static_cast<size_t>(count) * sizeof(T);
    if (bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
    return static_cast<T*>(vspCoreAlloc(static_cast<int32_t>(bytes)));
}

}  // namespace

extern "C" {

void* vspCoreAlloc(int32_t lengthBytes) {
    if (lengthBytes <= 0) return nullptr;
    // The overhead covers up to 63 bytes of rounding plus the word that keeps the raw address.
    void* raw =
        own_vsp_MemHooks.allocate(static_cast<size_t>(lengthBytes) + kVspAllocOverheadBytes);
    if (raw == nullptr) return nullptr;
    // Example with 8-byte pointers: raw 0x1008 plus 71 is 0x104F, which rounds down to 0x1040. The
    // word at 0x1038 stays inside the raw block, and 0x1040 plus the length ends before raw plus
    // the requested size.
    const uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(raw) + kVspAllocOverheadBytes - 1) & ~(kVspAlignBytes - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void vspCoreRelease(void* block) {
    if (block == nullptr) return;
    // The block must come from vspCoreAlloc, and the release hook must accept what the allocate
    // hook returned.
    own_vsp_MemHooks.release(static_cast<void**>(block)[-1]);
}

uint8_t* pt_vspAlloc_8u(int32_t count) { return allocElements<uint8_t>(count); }
uint8_t* sa_vspAlloc_8u(int32_t count) { return allocElements<uint8_t>(count); }
uint8_t* sb_vspAlloc_8u(int32_t count) { return allocElements<uint8_t>(count); }
int16_t* pt_vspAlloc_16s(int32_t count) { return allocElements<int16_t>(count); }
int16_t* sa_vspAlloc_16s(int32_t count) { return allocElements<int16_t>(count); }
int16_t* sb_vspAlloc_16s(int32_t count) { return allocElements<int16_t>(count); }
float* pt_vspAlloc_32f(int32_t count) { return allocElements<float>(count); }
float* sa_vspAlloc_32f(int32_t count) { return allocElements<float>(count); }
float* sb_vspAlloc_32f(int32_t count) { return allocElements<float>(count); }
double* pt_vspAlloc_64f(int32_t count) { return allocElements<double>(count); }
double* sa_vspAlloc_64f(int32_t count) { return allocElements<double>(count); }
double* sb_vspAlloc_64f(int32_t count) { return allocElements<double>(count); }
Vsp64fc* pt_vspAlloc_64fc(int32_t count) { return allocElements<Vsp64fc>(count); }
Vsp64fc* sa_vspAlloc_64fc(int32_t count) { return allocElements<Vsp64fc>(count); }
Vsp64fc* sb_vspAlloc_64fc(int32_t count) { return allocElements<Vsp64fc>(count); }
void pt_vspDealloc(void* block) { vspCoreRelease(block); }
void sa_vspDealloc(void* block) { vspCoreRelease(block); }
void sb_vspDealloc(void* block) { vspCoreRelease(block); }

}  // extern "C"

// Entries that share another entry's bodies read that entry's row; the others come from
// primitives/entries.h.
extern "C" {

// These reuse a row of the same element size: 8s uses the 8u row, 32s the 32f row, and 32fc the
// 64f row, with the count passed unchanged.
int8_t* vspAlloc_8s(int32_t count) {
    return reinterpret_cast<int8_t*>(own_vsp_Dispatch_vspAlloc_8u.selected()(count));
}
int32_t* vspAlloc_32s(int32_t count) {
    return reinterpret_cast<int32_t*>(own_vsp_Dispatch_vspAlloc_32f.selected()(count));
}
Vsp32fc* vspAlloc_32fc(int32_t count) {
    return reinterpret_cast<Vsp32fc*>(own_vsp_Dispatch_vspAlloc_64f.selected()(count));
}

}  // extern "C"
