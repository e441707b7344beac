// SSE4 decimal logarithm: the slot-0 kernel, and the per-element routine for its special
// lanes.
#include <smmintrin.h>

#include "primitives/vmath/log10_rcp_sse.h"

namespace {

// ROUNDPD in the caller's rounding mode, as the SSSE3 kernel rounds.
struct RoundByInstruction {
    static __m128d apply(__m128d r) { return _mm_round_pd(r, _MM_FROUND_CUR_DIRECTION); }
};

}  // namespace

extern "C" {

VspStatus sc_ownVmLog10Scalar(const double* x, double* y) {
    return vmLog10Scalar<VmSeparateMulAdd>(x, y);
}

VspStatus sc_ownVmLog10_Slot0(const double* src, double* dst, int32_t len) {
    return vmLog10RcpKernel<RoundByInstruction, sc_ownVmLog10Scalar>(src, dst, len);
}

}  // extern "C"
