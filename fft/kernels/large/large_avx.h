// The va and vb large-order path (orders 18 to 27): the blocked transform with the AVX column
// kernels and the segment transform, whose output stays quad-split for the column passes.
// Every order is past the first block-form order, so the bit reversal always runs in 32 x 32
// blocks: gathered straight from an out-of-place source up to order 21, from a copy made in
// 64 MiB pieces above. Internal linkage: included by variant units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/large/large_blocked.h"

namespace {

// The variant's callees: whole-array and block permutations, column pass, segment transform,
// scaling and byte copy. Gather and scatter are the same for va and vb.
template <int32_t kVariantIndex, auto InPlace, auto Copy, auto Block, auto Pass, auto Segment,
          auto Scale, auto CopyBytes>
struct AvxLargeTraits {
    static constexpr int32_t kVariant = kVariantIndex;
    static constexpr int32_t kWholeCopyKernelTo = 17;  // below the first large order: unused
    static constexpr int32_t kGatherFromSourceTo = 21;
    static constexpr ptrdiff_t kCopyPieceBytes = ptrdiff_t{64} << 20;
    static constexpr bool kHalfTableLastPass = true;
    static constexpr int32_t kTopInterleave = 1;
    static constexpr auto bitRevInPlace = InPlace;
    static constexpr auto bitRevCopy = Copy;
    static constexpr auto bitRevBlock = Block;
    static constexpr auto gather = va_ownFftGatherBlock;
    static constexpr auto scatter = va_ownFftScatterBlock;
    static constexpr auto pass = Pass;
    static constexpr auto scale = Scale;
    static constexpr auto copy = CopyBytes;
    // The segments stay quad-split (interleave 0) for the column passes.
    static void segment(Vsp64fc* data, int32_t n, const double* tw, uint8_t* work) {
        Segment(data, n, tw, work, 0);
    }
};

}  // namespace
