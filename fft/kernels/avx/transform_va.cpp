// The va passes and transforms: every product rounded. The medium first passes load each
// pair of points as two 16-byte halves, and the interleaved last pass does so above 1024
// points.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/avx/passes_avx.h"
#include "fft/kernels/avx/transform_avx.h"

namespace {

using Passes = AvxPassSet<false, false, true>;
using Transform = AvxTransform<Passes>;

}  // namespace

extern "C" {

// Transform::medium calls this permutation when n is an odd power of two (n & 0x55555555 is zero,
// e.g. n = 512), and bitRev4 otherwise.
void va_ownFftFwdBitRevRadix8(const Vsp64fc* src, Vsp64fc* work, const int32_t* bitRev, int32_t n) {
    Passes::bitRev8(avxDoubles(src), avxDoubles(work), bitRev, n);
}
// segmentBlock takes first4 for even powers of two (m = 1024) and first8 for odd ones (m = 512);
// src and dst may be the same place.
void va_ownFftFwdFirstRadix4(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    Passes::first4(avxDoubles(src), avxDoubles(dst), len);
}
void va_ownFftFwdFirstRadix8(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    Passes::first8(avxDoubles(src), avxDoubles(dst), len);
}
// After first4, early runs span4 and advances the twiddle run by 24 doubles, so radix-4 passes
// start at span 16; span8 advances it by 48, and passes start at span 32.
void va_ownFftFwdRadix4Span4(Vsp64fc* data, const double* twd, int32_t len) {
    Passes::span4(avxDoubles(data), twd, len);
}
void va_ownFftFwdRadix4Span8(Vsp64fc* data, const double* twd, int32_t len) {
    Passes::span8(avxDoubles(data), twd, len);
}
// One radix-4 pass of span c over count groups; each pass consumes 6*c twiddle doubles, e.g. c =
// 64 reads 384.
void va_ownFftFwdRadix4Pass(Vsp64fc* data, const double* twd, int32_t c, int32_t count) {
    Passes::pass(avxDoubles(data), twd, c, count);
}

// The permuted points go to work when dst is src or not 32-byte aligned; the last pass then writes
// dst from there.
void va_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* twd,
                        const int32_t* bitRev, uint8_t* work) {
    Transform::medium(avxDoubles(src), avxDoubles(dst), n, twd, bitRev,
                      reinterpret_cast<double*>(work));
}
void va_ownFftFwdSegment(Vsp64fc* data, int32_t len, const double* twd, uint8_t* buf,
                         int32_t interleave) {
    Transform::segment(avxDoubles(data), len, twd, reinterpret_cast<double*>(buf), interleave);
}
// Each quarter of a block above 1024 points starts from the same tw; the last quarter's run,
// advanced by 6*(m/4) for the span m/4 pass, is returned.
const double* va_ownFftFwdMediumBlock(Vsp64fc* block, int32_t m, const double* twd) {
    return Transform::mediumBlock(avxDoubles(block), m, twd);
}
const double* va_ownFftFwdSegmentBlock(const Vsp64fc* src, int32_t m, const double* twd,
                                       Vsp64fc* dst) {
    return Transform::segmentBlock(avxDoubles(src), m, twd, avxDoubles(dst));
}

}  // extern "C"
