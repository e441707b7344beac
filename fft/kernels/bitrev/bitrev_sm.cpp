// The sm variant's bit-reversal permutations, all by the swap-list walk: the whole array up
// to order 13 and the gathered 32 x 32 blocks of the larger orders.
#include "fft/kernels/kernels_sm.h"
#include "fft/swap_list.h"

extern "C" {

void sm_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* swapList) {
    fftSwapListWalkInPlace(data, n, swapList);
}

void sm_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* swapList) {
    fftSwapListWalkCopy(src, dst, n, swapList);
}

void sm_ownFftBitRevBlock(Vsp64fc* block, int32_t n, const int32_t* swapList) {
    fftSwapListWalkInPlace(block, n, swapList);
}

}  // extern "C"
