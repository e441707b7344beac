// The va swap-list builder and bit-reversal permutations, the latter the same code as the
// SSE variants': 4 x 4 tiles for whole arrays, the swap list for the 1024-point blocks.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/bitrev/bitrev_sse.h"
#include "fft/swap_list.h"
#include "fft/table_builders.h"

extern "C" {

uint8_t* va_ownFftInitBitRevPairs(int32_t order, uint8_t* table) {
    return fftBuildSwapList(order, table);
}

void va_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev) {
    fftBitRevTiledInPlace(data, n, bitRev);
}

void va_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev) {
    fftBitRevTiledCopy(src, dst, n, bitRev);
}

void va_ownFftBitRevBlock(Vsp64fc* block, int32_t len, const int32_t* swapList) {
    fftBitRevSwapList(block, len, swapList);
}

}  // extern "C"
