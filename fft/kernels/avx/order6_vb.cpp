// The vb 64-point kernels: fused rotations in the 8-point butterflies, fused twiddle
// products, and the scaled kernel's factor fused into the first sums of pass 1.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/avx/order6_avx.h"

extern "C" {

void vb_ownFftFwdOrder6(const Vsp64fc* src, Vsp64fc* dst) { order6Kernel<true, 0>(src, dst, 1.0); }
void vb_ownFftFwdOrder6Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    order6Kernel<true, 2>(src, dst, f);
}

}  // extern "C"
