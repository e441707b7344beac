// The sa bit-reversal permutations: 4 x 4 tiles for whole arrays, the swap list for the
// 1024-point blocks of the large orders.
#include "fft/kernels/bitrev/bitrev_sse.h"
#include "fft/kernels/sse/kernels_sse.h"

extern "C" {

void sa_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev) {
    fftBitRevTiledInPlace(data, n, bitRev);
}

void sa_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev) {
    fftBitRevTiledCopy(src, dst, n, bitRev);
}

void sa_ownFftBitRevBlock(Vsp64fc* data, int32_t n, const int32_t* swapList) {
    fftBitRevSwapList(data, n, swapList);
}

}  // extern "C"
