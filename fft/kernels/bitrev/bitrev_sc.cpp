// The sc bit-reversal permutations: 4 x 4 tiles for whole arrays, the swap list for the
// 1024-point blocks of the large orders.
#include "fft/kernels/bitrev/bitrev_sse.h"
#include "fft/kernels/sse/kernels_sse.h"

extern "C" {

void sc_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev) {
    fftBitRevTiledInPlace(data, n, bitRev);
}

void sc_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev) {
    fftBitRevTiledCopy(src, dst, n, bitRev);
}

void sc_ownFftBitRevBlock(Vsp64fc* data, int32_t n, const int32_t* swapList) {
    fftBitRevSwapList(data, n, swapList);
}

}  // extern "C"
