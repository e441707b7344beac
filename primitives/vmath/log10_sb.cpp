// SSSE3 decimal logarithm: the slot-0 kernel, and the per-element routine for its special
// lanes.
#include "primitives/vmath/log10_rcp_sse.h"

namespace {

// Adding and taking away 1.5*2^52 rounds to an integer in the caller's rounding mode.
struct RoundByShifter {
    static __m128d apply(__m128d r) {
        const __m128d shifter = _mm_set1_pd(kVmShifter);
        return _mm_sub_pd(_mm_add_pd(r, shifter), shifter);
    }
};

}  // namespace

extern "C" {

VspStatus sb_ownVmLog10Scalar(const double* x, double* y) {
    return vmLog10Scalar<VmSeparateMulAdd>(x, y);
}

VspStatus sb_ownVmLog10_Slot0(const double* src, double* dst, int32_t len) {
    return vmLog10RcpKernel<RoundByShifter, sb_ownVmLog10Scalar>(src, dst, len);
}

}  // extern "C"
