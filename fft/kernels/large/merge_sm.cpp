// The radix-2 stages that finish the sm variant's unsplit order: adjacent transformed
// segments of m points are joined into segments of 2m, m = segLen .. len/2. The table holds
// only a quarter period of W_len; butterfly k + m/2 reuses the entry of k, since
// W_2m^(k + m/2) = -i * W_2m^k. Work runs in chunks of 64 butterflies: each chunk's twiddles
// stay in cache while every pair of segments of the stage is joined with them.
#include "fft/complex_ops.h"
#include "fft/kernels/kernels_sm.h"

extern "C" {

void sm_ownFftFwdMerge(Vsp64fc* data, int32_t len32, int32_t segLen, const double* tw) {
    constexpr ptrdiff_t kChunk = 64;
    const ptrdiff_t len = len32;
    for (ptrdiff_t m = segLen; 2 * m <= len; m *= 2) {
        const ptrdiff_t pairs = len / (2 * m);
        const ptrdiff_t stride = pairs;  // W_2m^k = W_len^(k * len/(2m))
        const ptrdiff_t half = m / 2;
        for (ptrdiff_t k0 = 0; k0 < half; k0 += kChunk) {
            const ptrdiff_t k1 = k0 + kChunk < half ? k0 + kChunk : half;
            for (ptrdiff_t pair = 0; pair < pairs; ++pair) {
                FftCx* a = data + 2 * pair * m;
                FftCx* c = a + m;
                for (ptrdiff_t k = k0; k < k1; ++k) {
                    const FftCx t = cxMul(c[k], {tw[2 * k * stride], tw[2 * k * stride + 1]});
                    const FftCx y = a[k];
                    a[k] = cxAdd(y, t);
                    c[k] = cxSub(y, t);
                }
                for (ptrdiff_t k = k0; k < k1; ++k) {
                    const FftCx t =
                        cxMulNegI(cxMul(c[k + half], {tw[2 * k * stride], tw[2 * k * stride + 1]}));
                    const FftCx y = a[k + half];
                    a[k + half] = cxAdd(y, t);
                    c[k + half] = cxSub(y, t);
                }
            }
        }
    }
}

}  // extern "C"
