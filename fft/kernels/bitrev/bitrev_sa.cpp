// The sa bit-reversal permutations: 4 x 4 tiles for whole arrays, the swap-list walk for the
// 1024-point blocks of the large orders.
#include "fft/kernels/bitrev/bitrev_sse.h"
#include "fft/kernels/sse/kernels_sse.h"

TOLVANE_FFT_TILED_BITREV(sa)
