/*
 * Upsamples complex samples by two. Process moves this block's inputs into the downstream buffer
 * in whole output pairs, calling the derived ProcessBlock for each piece. The half-band kernel
 * computes each pair from one input position: the even output through the outer taps, the odd one
 * through the centre tap.
 */
#include "engine/dsp/filters/interpolator.h"

#include "engine/dsp/filters/fir_kernels.h"

CDspInterpCpx::CDspInterpCpx(const double* coefficients, int32_t taps, int inputBlockLength)
    : CDspFirCpxReal(inputBlockLength, taps, coefficients) {}

// factor_ is 2, so a 48 kS/s input gives 96 kS/s.
double CDspInterpCpx::GetOutputSampleRate() const { return GetSampleRate() * factor_; }

void CDspInterpCpx::Process() {
    CDspDataBuffer& in = InputBuffer();
    int inputs = in.Rewind();
    CDspConsumer* next = GetDownstream();
    CDspDataBuffer* out = next != nullptr ? next->GetInputBuffer() : nullptr;
    while (inputs > 0) {
        // Whole output pairs only: a pair comes from one input.
        const int k = out != nullptr ? out->GetFreeCount(inputs * factor_) / factor_ : 0;
        if (k <= 0) {
            // Nobody takes the output (no consumer, or a switch at an empty position).
            in.AdvanceRead(inputs);
            return;
        }
        void* x = in.AdvanceRead(k);
        ProcessBlock(out->AdvanceWrite(k * factor_), x, k * factor_);
        // The downstream block runs as soon as its buffer is full, before the next piece is
        // written.
        if (out->IsFull()) next->Consume();
        inputs -= k;
    }
}

CDspHBFInterpCpx::CDspHBFInterpCpx(int32_t taps, int inputBlockLength, const double* compactTable)
    : CDspInterpCpx(compactTable, (taps + 1) / 2, inputBlockLength), sideTaps_((taps + 1) / 4) {}

// y[2n] = 2 (sum_{i<K} c[i] x[n+i] + sum_{j<K} c[K+1+j] x[n+K+j]), y[2n+1] = 2 c[K] x[n+K].
void CDspHBFInterpCpx::ProcessBlock(void* output, void* input, int count) {
    using firkernel::Load;
    using firkernel::MulAdd;
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    const double* c = coefficients_;
    const int k = sideTaps_;
    const __m128d two = _mm_set1_pd(2.0);
    // The centre tap is doubled once here, while the outer sums are doubled after they are
    // accumulated.
    const __m128d centre = _mm_set1_pd(2.0 * c[k]);
    // Input positions come in groups of L, and accumulator l holds the even output for input n +
    // l.
    firkernel::InGroups(count / 2, [&]<int L>(int n) {
        __m128d acc[L];
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) acc[l] = _mm_setzero_pd();
        for (int i = 0; i < k; ++i) {
#pragma GCC unroll 8
            for (int l = 0; l < L; ++l) acc[l] = MulAdd(acc[l], c[i], Load(x + n + l + i));
        }
        for (int j = 0; j < k; ++j) {
#pragma GCC unroll 8
            for (int l = 0; l < L; ++l)
                acc[l] = MulAdd(acc[l], c[k + 1 + j], Load(x + n + l + k + j));
        }
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) {
            // Even output 2(n+l) and odd output 2(n+l)+1 both come from input position n + l.
            firkernel::Store(y + 2 * (n + l), _mm_mul_pd(two, acc[l]));
            firkernel::Store(y + 2 * (n + l) + 1, _mm_mul_pd(centre, Load(x + n + l + k)));
        }
    });
}
