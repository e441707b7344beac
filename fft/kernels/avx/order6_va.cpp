// The va 64-point kernels: every product rounded; the scaled kernel multiplies each input
// by the factor as it is loaded.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/avx/order6_avx.h"

extern "C" {

void va_ownFftFwdOrder6(const Vsp64fc* src, Vsp64fc* dst) { order6Kernel<false, 0>(src, dst, 1.0); }
void va_ownFftFwdOrder6Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    order6Kernel<false, 1>(src, dst, f);
}

}  // extern "C"
