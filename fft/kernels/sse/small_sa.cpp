// The sa small-order kernels. Orders 0 and 1 are scalar and serve sb and sc as well; orders 2
// to 5 are the packed kernels, with the factor broadcast by an unpack (SSE2).
#include "fft/kernels/sse/kernels_sse.h"
#include "fft/kernels/sse/small_sse.h"

namespace {

inline __m128d broadcastSse2(double f) { return _mm_unpacklo_pd(_mm_set_sd(f), _mm_set_sd(f)); }

}  // namespace

extern "C" {

void sa_ownFftFwdOrder0(const Vsp64fc* src, Vsp64fc* dst) { *dst = *src; }

void sa_ownFftFwdOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    *dst = {src->re * factor, src->im * factor};
}

// dst[1] is written before src[0] would be read again, so src == dst is safe.
void sa_ownFftFwdOrder1(const Vsp64fc* src, Vsp64fc* dst) {
    const Vsp64fc x0 = src[0], x1 = src[1];
    dst[1] = {x0.re - x1.re, x0.im - x1.im};
    dst[0] = {x0.re + x1.re, x0.im + x1.im};
}

void sa_ownFftFwdOrder1Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    const Vsp64fc x0 = src[0], x1 = src[1];
    dst[1] = {(x0.re - x1.re) * factor, (x0.im - x1.im) * factor};
    dst[0] = {(x0.re + x1.re) * factor, (x0.im + x1.im) * factor};
}

TOLVANE_FFT_SSE_SMALL_KERNELS(sa, broadcastSse2)

}  // extern "C"
