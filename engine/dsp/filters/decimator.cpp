#include "engine/dsp/filters/decimator.h"

#include <cstdint>

#include "engine/dsp/filters/fir_kernels.h"
#include "engine/dsp/filters/fir_kernels_va.h"
#include "primitives/dispatch.h"

namespace {

// The input block of two inputs per output. A length whose double does not fit in an int
// (or is below 1) gives 0: the block is built without storage, as when memory runs out,
// and passes nothing.
int InputBlockLength(int outputBlockLength) {
    if (outputBlockLength < 1 || outputBlockLength > INT32_MAX / 2) return 0;
    return 2 * outputBlockLength;
}

}  // namespace

CDspDecimCpx::CDspDecimCpx(const double* coefficients, int32_t taps, int outputBlockLength)
    : CDspFirCpxReal(InputBlockLength(outputBlockLength), taps, coefficients) {}

double CDspDecimCpx::GetOutputSampleRate() const { return GetSampleRate() / factor_; }

void CDspDecimCpx::Process() {
    CDspDataBuffer& in = InputBuffer();
    int outputs = in.Rewind() / factor_;
    CDspConsumer* next = GetDownstream();
    CDspDataBuffer* out = next != nullptr ? next->GetInputBuffer() : nullptr;
    while (outputs > 0) {
        const int k = out != nullptr ? out->GetFreeCount(outputs) : 0;
        if (k <= 0) {
            // Nobody takes the output (no consumer, or a switch at an empty position).
            in.AdvanceRead(outputs * factor_);
            return;
        }
        void* x = in.AdvanceRead(k * factor_);
        ProcessBlock(out->AdvanceWrite(k), x, k);
        if (out->IsFull()) next->Consume();
        outputs -= k;
    }
}

void CDspDecimCpx::ProcessBlock(void* output, void* input, int count) {
    firkernel::RealTaps(static_cast<Vsp64fc*>(output), static_cast<const Vsp64fc*>(input),
                        coefficients_, taps_, count, factor_);
}

int CDspDecimCpx::SetBlockLength(int n) {
    // Checked before the product is formed, which a length near the int range would overflow.
    if (n < 1 || n > InputBuffer().GetCapacity() / factor_) return -1;
    return InputBuffer().SetBlockLength(factor_ * n);
}

CDspHBFDecimCpx::CDspHBFDecimCpx(int outputBlockLength, int32_t taps, const double* compactTable)
    : CDspDecimCpx(compactTable, taps, outputBlockLength), sideTaps_((taps + 1) / 4) {}

// y[m] = sum_{j<K} c[j] x[2m+2j] + c[K] x[2m+2K-1] + sum_{j<K} c[K+1+j] x[2m+2K+2j]: the taps
// of the full filter in their order, without its zeros.
void CDspHBFDecimCpx::ProcessBlock(void* output, void* input, int count) {
    if (ownCpuVariant() >= kVspVariantVa) {
        va_FirHalfBandDecimate(static_cast<Vsp64fc*>(output), static_cast<const Vsp64fc*>(input),
                               coefficients_, sideTaps_, count);
        return;
    }
    using firkernel::Load;
    using firkernel::MulAdd;
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    const double* c = coefficients_;
    const int k = sideTaps_;
    firkernel::InGroups(count, [&]<int L>(int m) {
        __m128d acc[L];
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) acc[l] = _mm_setzero_pd();
        const Vsp64fc* xm = x + 2 * m;
        for (int j = 0; j < k; ++j) {
#pragma GCC unroll 8
            for (int l = 0; l < L; ++l) acc[l] = MulAdd(acc[l], c[j], Load(xm + 2 * l + 2 * j));
        }
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) acc[l] = MulAdd(acc[l], c[k], Load(xm + 2 * l + 2 * k - 1));
        for (int j = 0; j < k; ++j) {
#pragma GCC unroll 8
            for (int l = 0; l < L; ++l) {
                acc[l] = MulAdd(acc[l], c[k + 1 + j], Load(xm + 2 * l + 2 * k + 2 * j));
            }
        }
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) firkernel::Store(y + m + l, acc[l]);
    });
}
