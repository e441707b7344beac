// The vb column of the small-kernel table, orders 2..5. Order 2 computes exactly as va's;
// orders 3..5 fuse the twiddle products, the 32-point rotations and the scaled kernels'
// first sums.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/avx/small_avx.h"

extern "C" {

void vb_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst) { smallOrder2<false>(src, dst, 1.0); }
void vb_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst) {
    smallKernel<3, true, SmallScale::kNone>(src, dst, 1.0);
}
void vb_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst) {
    smallKernel<4, true, SmallScale::kNone>(src, dst, 1.0);
}
void vb_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst) {
    smallKernel<5, true, SmallScale::kNone>(src, dst, 1.0);
}

void vb_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallOrder2<true>(src, dst, f);
}
void vb_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallKernel<3, true, SmallScale::kFusedInput>(src, dst, f);
}
void vb_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallKernel<4, true, SmallScale::kFusedInput>(src, dst, f);
}
void vb_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallKernel<5, true, SmallScale::kFusedInput>(src, dst, f);
}

}  // extern "C"
