// The sb medium-order transform and radix-4 passes on permuted data: the passes within each
// 1024-point chunk first, the longer ones over the whole array after.
#include "fft/kernels/sse/kernels_sse.h"
#include "fft/kernels/sse/radix4_sse.h"

extern "C" {

void sb_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* tw,
                        const int32_t* bitRev, uint8_t* work) {
    fftMedium<true>(src, dst, n, tw, bitRev, work);
}

void sb_ownFftFwdRadix4(Vsp64fc* data, int32_t n, const double* tw, uint8_t* work,
                        int32_t interleave) {
    fftPermuted<true>(data, n, tw, work, interleave);
}

}  // extern "C"
