// Element loads and the store kinds of the SSE complex multiply kernels.
// Internal linkage: included by variant units.
#pragma once

#include <emmintrin.h>

#include "primitives/unaligned_access.h"
#include "primitives/vsp_types.h"

namespace {

inline __m128d loadElement(const Vsp64fc* p) {
    return _mm_loadu_pd(reinterpret_cast<const double*>(p));
}

// Aligned and streaming stores need a destination on a 16-byte boundary; kUnaligned (one
// 16-byte store) and kBy8 (two 8-byte stores) take any.
enum class ProductStore { kAligned, kStreaming, kUnaligned, kBy8 };

template <ProductStore kStore>
inline void storeProduct(Vsp64fc* p, __m128d v) {
    double* d = reinterpret_cast<double*>(p);
    if constexpr (kStore == ProductStore::kAligned) _mm_store_pd(d, v);
    if constexpr (kStore == ProductStore::kStreaming) _mm_stream_pd(d, v);
    if constexpr (kStore == ProductStore::kUnaligned) _mm_storeu_pd(d, v);
    if constexpr (kStore == ProductStore::kBy8) storePairBy8(d, v);
}

}  // namespace
