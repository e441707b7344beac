// The va column of the small-kernel table, orders 0..5 (orders 0 and 1 serve vb too).
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/avx/small_avx.h"

extern "C" {

// A one-point transform is a copy; the 16-byte move keeps both doubles bit for bit, NaN payloads
// included.
void va_ownFftFwdOrder0(const Vsp64fc* src, Vsp64fc* dst) { smallOrder0(src, dst); }
// The factor 1.0 is never read here: with kScaled false, smallOrder1 only forms x0 + x1 and x0 -
// x1.
void va_ownFftFwdOrder1(const Vsp64fc* src, Vsp64fc* dst) { smallOrder1<false>(src, dst, 1.0); }
void va_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst) { smallOrder2<false>(src, dst, 1.0); }
// kFused false rounds every twiddle product on its own; smallKernel takes whole 32-byte moves only
// when src and dst are both 32-byte aligned.
void va_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst) {
    smallKernel<3, false, SmallScale::kNone>(src, dst, 1.0);
}
void va_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst) {
    smallKernel<4, false, SmallScale::kNone>(src, dst, 1.0);
}
void va_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst) {
    smallKernel<5, false, SmallScale::kNone>(src, dst, 1.0);
}

void va_ownFftFwdOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallOrder0Scaled(src, dst, f);
}
void va_ownFftFwdOrder1Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallOrder1<true>(src, dst, f);
}
void va_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallOrder2<true>(src, dst, f);
}
// Scaling happens on input: each loaded register is multiplied by f before the radix-4 step,
// whereas orders 1 and 2 multiply the finished results.
void va_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallKernel<3, false, SmallScale::kInput>(src, dst, f);
}
void va_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallKernel<4, false, SmallScale::kInput>(src, dst, f);
}
void va_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double f) {
    smallKernel<5, false, SmallScale::kInput>(src, dst, f);
}

}  // extern "C"
