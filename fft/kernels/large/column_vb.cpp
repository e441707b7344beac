// The vb radix-4 pass over a gathered column block: fused twiddle products.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/large/column_avx.h"

extern "C" {

void vb_ownFftFwdBlockPass(Vsp64fc* block, int32_t u, int32_t t, const double* twd) {
    avxBlockPass<true>(avxDoubles(block), u, t, twd);
}

}  // extern "C"
