// The vb swap-list builder and bit-reversal permutations, the latter the same code as the
// SSE variants': 4 x 4 tiles for whole arrays, the swap-list walk for the 1024-point blocks.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/bitrev/bitrev_sse.h"
#include "fft/swap_list.h"
#include "fft/table_builders.h"

extern "C" uint8_t* vb_ownFftInitBitRevPairs(int32_t order, uint8_t* table) {
    return fftBuildSwapList(order, table);
}

TOLVANE_FFT_TILED_BITREV(vb)
