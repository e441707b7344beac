// Section lengths of a swap list, from its order alone. The list's walks count entries
// rather than stop at the zero that ends each section, so a damaged list cannot send them
// past its end.
#pragma once

#include <cstdint>

namespace {

struct FftSwapListCounts {
    int64_t pairs;    // pairs (4k, 4k') with k < k'
    int64_t singles;  // singles 4k with k = k' > 0 (k = 0 is the entry that ends the pairs)
};

// For quads k < 2^bits: the palindromes of `bits` bits number 2^ceil(bits/2), k = 0 among
// them; every other quad belongs to exactly one pair.
inline FftSwapListCounts fftSwapListCounts(int32_t order) {
    const int32_t bits = order - 2;
    const int64_t quads = int64_t{1} << bits;
    const int64_t palindromes = int64_t{1} << ((bits + 1) / 2);
    return {(quads - palindromes) / 2, palindromes - 1};
}

inline int32_t fftOrderOf(int64_t n) { return 63 - __builtin_clzll(static_cast<uint64_t>(n)); }

}  // namespace
