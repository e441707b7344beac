// The sc small-order kernels of orders 2 to 5: the packed kernels shared with sa, with the
// factor broadcast by the SSE3 duplicating load.
#include <pmmintrin.h>

#include "fft/kernels/sse/kernels_sse.h"
#include "fft/kernels/sse/small_sse.h"

namespace {

inline __m128d broadcastSse3(double f) { return _mm_loaddup_pd(&f); }

}  // namespace

extern "C" {

TOLVANE_FFT_SSE_SMALL_KERNELS(sc, broadcastSse3)

}  // extern "C"
