// Building a swap list of order K: for every k in 1..2^(K-2) - 1 with k < k' = rev_(K-2)(k),
// in increasing k, the pair 4k, 4k'; then a 0 (which also stands for the self-reversed
// k = 0); then 4k for every other self-reversed k in decreasing k; then a final 0:
// 2^(K-2) + 1 int32 entries. The pt, sm, va and vb builders all take these steps.
#pragma once

#include <cstdint>

#include "fft/spec.h"
#include "fft/twiddle_lookup.h"

namespace {

// Writes the list at `at` (nothing for K < 2) and returns its end rounded up to 64 bytes.
inline uint8_t* fftBuildSwapList(int32_t order, uint8_t* at) {
    if (order < 2) return at;
    auto* t = reinterpret_cast<int32_t*>(at);
    const int32_t bits = order - 2;
    const int64_t quads = int64_t{1} << bits;
    int64_t front = 0;
    int64_t back = quads - 1;
    int64_t rev = 0;
    for (int64_t k = 1; k < quads; ++k) {
        rev = fftNextReversed(rev, bits);
        if (k < rev) {
            t[front++] = static_cast<int32_t>(4 * k);
            t[front++] = static_cast<int32_t>(4 * rev);
        } else if (k == rev) {
            t[back--] = static_cast<int32_t>(4 * k);
        }
    }
    t[front] = 0;
    t[quads] = 0;
    return fftA64(reinterpret_cast<uint8_t*>(t + quads + 1));
}

}  // namespace
