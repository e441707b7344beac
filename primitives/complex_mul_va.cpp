// AVX complex multiply, multiply-accumulate and conjugate.
#include "primitives/complex_mul.h"
#include "primitives/complex_mul_avx.h"
#include "primitives/complex_mul_sse3.h"
#include "primitives/vector_checks.h"

namespace {

// 128-bit operations on unaligned addresses, two elements per step, then a last odd one.
void va_ownMul_64fc(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    sse3MulLoop<ProductStore::kUnaligned>(s1, s2, d, len);
}

void va_ownMulAccumulate_64fc(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    avxMulAccumulate<false>(s1, s2, d, len);
}

}  // namespace

extern "C" {

VspStatus va_vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len) {
    return checkThenRun(va_ownMul_64fc, len, src1, src2, dst);
}

VspStatus va_vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                   int32_t len) {
    return checkThenRun(va_ownMulAccumulate_64fc, len, src1, src2, srcDst);
}

VspStatus va_vspConj_64fc_I(Vsp64fc* srcDst, int32_t len) {
    return checkThenRun(conjugateByBytes, len, srcDst);
}

}  // extern "C"
