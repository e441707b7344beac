// The sa medium-order transform and the segment kernel of its large-order path: every pass
// over the whole array.
#include "fft/kernels/sse/kernels_sse.h"
#include "fft/kernels/sse/radix4_sse.h"

extern "C" {

void sa_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* tw,
                        const int32_t* bitRev, uint8_t* work) {
    fftMedium<false>(src, dst, n, tw, bitRev, work);
}

void sa_ownFftFwdSegment(Vsp64fc* data, int32_t n, const double* tw, uint8_t* work,
                         int32_t interleave) {
    fftPermuted<false>(data, n, tw, work, interleave);
}

}  // extern "C"
