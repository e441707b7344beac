/*
 * Implements both FIR blocks: the complex-tap one sums its products directly, and the real-tap one
 * hands the block to the shared SSE2 kernel. Each asks the framework for taps - 1 samples of
 * history, so x[i + j] reaches back into the previous block.
 */
#include "engine/dsp/filters/fir_filter.h"

#include "engine/dsp/filters/fir_kernels.h"

CDspFirCpxCpx::CDspFirCpxCpx(int32_t taps) : CDsp(kDspType64fc, taps - 1, 512), taps_(taps) {}

void CDspFirCpxCpx::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    const Vsp64fc* h = coefficients_;
    for (int i = 0; i < count; ++i) {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < taps_; ++j) {
            // Reversed, so the newest input x[i + taps - 1] meets h[0].
            const Vsp64fc c = h[taps_ - 1 - j];
            // Complex product (a + jb)(c + jd): real ac - bd, imaginary bc + ad.
            re += x[i + j].re * c.re - x[i + j].im * c.im;
            im += x[i + j].im * c.re + x[i + j].re * c.im;
        }
        y[i] = {re, im};
    }
}

CDspFirCpxReal::CDspFirCpxReal(int blockLength, int32_t taps, const double* coefficients)
    : CDsp(kDspType64fc, taps - 1, blockLength), taps_(taps), coefficients_(coefficients) {}

void CDspFirCpxReal::ProcessBlock(void* output, void* input, int count) {
    // Stride 1 gives one output per input position.
    firkernel::RealTaps(static_cast<Vsp64fc*>(output), static_cast<const Vsp64fc*>(input),
                        coefficients_, taps_, count, 1);
}
