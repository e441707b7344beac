// The transform kernels of the SSSE3+MOVBE variant: scalar double arithmetic on interleaved
// complex values throughout, no alignment requirement. None checks its arguments: the sm
// driver has validated the record and the pointers.
#pragma once

#include <cstdint>

#include "fft/fft.h"

extern "C" {

// Straight-line transforms of 2^k points, natural order in and out; src and dst may be the
// same array. The scaled forms multiply the first butterfly level's sums and differences by
// `factor`. Order 0 unscaled is the shared copy kernel of the other SSE variants.
void sm_ownFftFwdOrder1(const Vsp64fc* src, Vsp64fc* dst);
void sm_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst);
void sm_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst);
void sm_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst);
void sm_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst);
void sm_ownFftFwdOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void sm_ownFftFwdOrder1Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void sm_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void sm_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void sm_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void sm_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);

// Whole-array bit reversal by the swap list of order log2(n): in place (n below 4 is left
// alone) and into a distinct array (n below 4 copied straight through).
void sm_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* swapList);
void sm_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* swapList);
// The 1024-point permutation of one gathered 32 x 32 block, with the order-10 swap list.
void sm_ownFftBitRevBlock(Vsp64fc* block, int32_t n, const int32_t* swapList);

// rows x cols points (cols a multiple of 4), row r at src + r*stride, into the buffer (16-byte
// boundary) row after row, and back; the scatter's interleave is always 0 for sm (a copy).
void sm_ownFftGatherBlock(const Vsp64fc* src, Vsp64fc* buffer, int32_t stride, int32_t rows,
                          int32_t cols);
void sm_ownFftScatterBlock(Vsp64fc* dst, const Vsp64fc* buffer, int32_t stride, int32_t rows,
                           int32_t cols, int32_t interleave);

// Radix-4 passes in place: bit-reversed input to the unscaled transform in natural order.
// n = 4..4096; tw holds the n/4 + 1 radix-4 records W^i, W^2i, W^3i of exactly this n.
void sm_ownFftFwdRadix4(Vsp64fc* data, int32_t n, const double* tw);

// Radix-2 stages that join the len/segLen consecutive segLen-point transforms of a
// bit-reversed array into its len-point transform, in place. tw holds W_len^j, j < len/4;
// segLen >= 128.
void sm_ownFftFwdMerge(Vsp64fc* data, int32_t len, int32_t segLen, const double* tw);

// Orders 13..26: bit reversal into dst, segments (each scaled by normFactor right after its
// transform when the record asks), then the merge (order 13) or the column passes.
void sm_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work);
// One level below the top: segment and column phases in place on 2^order bit-reversed points
// with the merge table of `depth`.
void sm_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work);

}  // extern "C"
