// The va column kernels of the large-order path: the gather and scatter that vb shares, and
// the va radix-4 pass over a gathered block.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/large/column_avx.h"

extern "C" {

// Rows of cols points (a multiple of 8), 128 bytes per step.
void va_ownFftGatherBlock(const Vsp64fc* data, Vsp64fc* buffer, int32_t stride, int32_t rows,
                          int32_t cols) {
    if (rows <= 0 || cols <= 0) return;
    const double* s = avxDoubles(data);
    double* d = avxDoubles(buffer);
    for (int32_t r = 0; r < rows; ++r, s += 2 * ptrdiff_t{stride}) {
        for (int32_t c = 0; c < 2 * cols; c += 16, d += 16) {
            avxStore(d, avxLoad(s + c));
            avxStore(d + 4, avxLoad(s + c + 4));
            avxStore(d + 8, avxLoad(s + c + 8));
            avxStore(d + 12, avxLoad(s + c + 12));
        }
    }
}

// Rows of cols points (a multiple of 4), one group of 4 points (64 bytes) per step.
void va_ownFftScatterBlock(Vsp64fc* data, const Vsp64fc* buffer, int32_t stride, int32_t rows,
                           int32_t cols, int32_t interleave) {
    double* d = avxDoubles(data);
    const double* s = avxDoubles(buffer);
    for (int32_t r = 0; r < rows; ++r, d += 2 * ptrdiff_t{stride}) {
        for (int32_t c = 0; c < 2 * cols; c += 8, s += 8) {
            if (interleave != 0) {
                avxStoreInterleaved(d + c, avxLoad(s), avxLoad(s + 4));
            } else {
                avxStore(d + c, avxLoad(s));
                avxStore(d + c + 4, avxLoad(s + 4));
            }
        }
    }
}

void va_ownFftFwdBlockPass(Vsp64fc* block, int32_t u, int32_t t, const double* twd) {
    avxBlockPass<false>(avxDoubles(block), u, t, twd);
}

}  // extern "C"
