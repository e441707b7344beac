// The portable variant's transform kernels. None checks its arguments: the driver has
// validated the record and the pointers, and passes a work buffer of workBufSize bytes.
#pragma once

#include <cstdint>

#include "fft/fft.h"

extern "C" {

// Bit-reversal permutation of n = 2^K points by the swap list of order K: afterwards point
// p holds what point rev_K(p) held. n below 4 leaves the data alone.
void pt_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* swapList);
// dst[rev_K(p)] = src[p] for every p; the arrays must not overlap.
void pt_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* swapList);
// Radix-4 passes in place: bit-reversed input to the unscaled transform in natural order.
// tw holds the radix-4 records of exactly this n; n = 4..4096.
void pt_ownFftFwdRadix4(Vsp64fc* data, int32_t n, const double* tw);

// Straight-line transforms of 2^k points; src and dst may be the same array. The scaled
// forms multiply the first stage's sums and differences by `factor`.
void pt_ownFftFwdOrder0(const Vsp64fc* src, Vsp64fc* dst);
void pt_ownFftFwdOrder1(const Vsp64fc* src, Vsp64fc* dst);
void pt_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst);
void pt_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst);
void pt_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst);
void pt_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst);
void pt_ownFftFwdOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void pt_ownFftFwdOrder1Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void pt_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void pt_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void pt_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void pt_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);

// Orders 11..26: bit reversal, then rows and columns (or segments and a merge), each
// innermost transform scaled by normFactor when the record asks for it.
void pt_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work);
// One level of that recursion, in place on a bit-reversed array of 2^order points.
void pt_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work);
// Radix-2 passes that join the length/block consecutive block-point transforms of a
// bit-reversed array into its transform; tw holds W_length^k for k < length/4.
void pt_ownFftFwdMerge(Vsp64fc* data, int32_t length, int32_t block, const double* tw);

}  // extern "C"
