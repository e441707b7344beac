// Loads and stores of 2, 4, 8 and 16 bytes at any address, for kernels that accept vectors
// of every alignment. A dereferenced `double*` would tell the compiler the address is a
// multiple of 8; these never do. Internal linkage: included by variant units.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

inline uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

inline bool aligned16(const void* p) { return (addressOf(p) & 15) == 0; }

inline double loadDouble(const void* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeDouble(void* p, double v) { std::memcpy(p, &v, sizeof v); }

inline void store16bits(void* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void store32bits(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// The low 8 bytes of a register, stored at any address.
inline void storeLow8(void* p, __m128i v) { _mm_storeu_si64(p, v); }
inline void storeLow8(void* p, __m128d v) { _mm_storeu_si64(p, _mm_castpd_si128(v)); }
inline void storeHigh8(void* p, __m128d v) { storeLow8(p, _mm_unpackhi_pd(v, v)); }

// Two doubles from any address, as two 8-byte loads.
inline __m128d loadPairBy8(const void* p) {
    const double* d = static_cast<const double*>(p);
    return _mm_loadh_pd(_mm_loadl_pd(_mm_setzero_pd(), d), d + 1);
}

// Two doubles to any address, as two 8-byte stores.
inline void storePairBy8(void* p, __m128d v) {
    storeLow8(p, v);
    storeHigh8(static_cast<uint8_t*>(p) + 8, v);
}

}  // namespace
