// The sm variant's bit-reversal permutations, all by the swap-list method: the whole array
// up to order 13 with 16-byte moves at any alignment, and the gathered 32 x 32 blocks of the
// larger orders with the block kernel every SSE variant shares.
#include "fft/kernels/bitrev/bitrev_sse.h"
#include "fft/kernels/kernels_sm.h"
#include "fft/swap_list_walk.h"

extern "C" {

void sm_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* swapList) {
    fftSwapListWalkInPlace(data, n, swapList);
}

void sm_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* swapList) {
    fftSwapListWalkCopy(src, dst, n, swapList);
}

void sm_ownFftBitRevBlock(Vsp64fc* block, int32_t n, const int32_t* swapList) {
    fftBitRevSwapList(block, n, swapList);
}

}  // extern "C"
