// The vb passes and transforms: twiddle products and the rotations by 45 degrees of the
// 8-point butterfly fused; 32-byte loads wherever a pair of points or a group is read whole.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/avx/passes_avx.h"
#include "fft/kernels/avx/transform_avx.h"

namespace {

using Passes = AvxPassSet<true, true, false>;
using Transform = AvxTransform<Passes>;

}  // namespace

extern "C" {

// When segment works in place on aligned data, segmentBlock hands first4 the same array as src and
// dst.
void vb_ownFftFwdFirstRadix4(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    Passes::first4(avxDoubles(src), avxDoubles(dst), len);
}
void vb_ownFftFwdFirstRadix8(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    Passes::first8(avxDoubles(src), avxDoubles(dst), len);
}
void vb_ownFftFwdRadix4Span4(Vsp64fc* data, const double* twd, int32_t len) {
    Passes::span4(avxDoubles(data), twd, len);
}
void vb_ownFftFwdRadix4Span8(Vsp64fc* data, const double* twd, int32_t len) {
    Passes::span8(avxDoubles(data), twd, len);
}
void vb_ownFftFwdRadix4Pass(Vsp64fc* data, const double* twd, int32_t c, int32_t count) {
    Passes::pass(avxDoubles(data), twd, c, count);
}
// The final pass of span c: medium calls it with c = n/4, and segment calls it when interleave is
// 1, reading the twiddle run that the earlier passes left behind.
void vb_ownFftFwdLastRadix4(const Vsp64fc* work, Vsp64fc* out, const double* twd, int32_t c) {
    Passes::lastInterleaved(avxDoubles(work), avxDoubles(out), twd, c);
}

// For n = 4096 the passes run depth-first on four 1024-point quarters, 2048 doubles apart; each
// quarter gets early and then its own span-256 pass, and only then does the span-1024 last pass
// run.
void vb_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* twd,
                        const int32_t* bitRev, uint8_t* work) {
    Transform::medium(avxDoubles(src), avxDoubles(dst), n, twd, bitRev,
                      reinterpret_cast<double*>(work));
}
// Any interleave other than 1 ends with lastQuad; when data is not 32-byte aligned, the passes run
// in buf and the last pass writes back into data.
void vb_ownFftFwdSegment(Vsp64fc* data, int32_t len, const double* twd, uint8_t* buf,
                         int32_t interleave) {
    Transform::segment(avxDoubles(data), len, twd, reinterpret_cast<double*>(buf), interleave);
}
// Quarters share the twiddle run because spans of equal size take the same twiddles, so only the
// run returned by the fourth quarter is carried on.
const double* vb_ownFftFwdMediumBlock(Vsp64fc* block, int32_t m, const double* twd) {
    return Transform::mediumBlock(avxDoubles(block), m, twd);
}
// For m <= 1024 the first pass moves src into dst, and every later pass then works in dst only.
const double* vb_ownFftFwdSegmentBlock(const Vsp64fc* src, int32_t m, const double* twd,
                                       Vsp64fc* dst) {
    return Transform::segmentBlock(avxDoubles(src), m, twd, avxDoubles(dst));
}

}  // extern "C"
