// The vb swap-list builder and block permutation.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/bitrev/bitrev_avx.h"
#include "fft/swap_list.h"
#include "fft/table_builders.h"

extern "C" {

uint8_t* vb_ownFftInitBitRevPairs(int32_t order, uint8_t* table) {
    return fftBuildSwapList(order, table);
}

void vb_ownFftBitRevBlock(Vsp64fc* block, int32_t len, const int32_t* swapList) {
    avxBitRevBySwapList(block, len, swapList);
}

}  // extern "C"
