// The va large-order path.
#include "fft/kernels/large/large_avx.h"
#include "primitives/copy.h"
#include "primitives/power_scale.h"

namespace {

using Traits =
    AvxLargeTraits<kVspVariantVa, va_ownFftBitRevInPlace, va_ownFftBitRevCopy, va_ownFftBitRevBlock,
                   va_ownFftFwdBlockPass, va_ownFftFwdSegment, va_vspScale_64f_I, va_vspCopy_8u>;

}  // namespace

extern "C" {

// Forward transform of the va large orders, run by the shared blocked template with the va kernels
// that Traits binds; every argument passes through unchanged.
void va_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work) {
    fftLargeForward<Traits>(spec, src, dst, order, work);
}

// One level of the same transform, in place on data at depth, with the same Traits.
void va_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work) {
    fftLargeLevel<Traits>(spec, data, order, depth, work);
}

}  // extern "C"
