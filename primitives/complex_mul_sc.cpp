// The sc complex multiply-accumulate and conjugate (the same kernels as sb); its multiply is
// the sb body.
#include "primitives/complex_mul.h"
#include "primitives/complex_mul_sse3.h"
#include "primitives/vector_checks.h"

extern "C" {

VspStatus sc_vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                   int32_t len) {
    return checkThenRun(sse3MulAccumulateKernel, len, src1, src2, srcDst);
}

VspStatus sc_vspConj_64fc_I(Vsp64fc* srcDst, int32_t len) {
    return checkThenRun(conjugateByBytes, len, srcDst);
}

}  // extern "C"
