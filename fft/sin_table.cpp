// Quarter-wave sine tables of orders 11 and up, each variant with its own vector sine and
// cosine: the lower octant as sin(i*x), the upper as cos((Q-i)*x), x = 2*pi/N rounded, so
// that element Q = N/4 is exactly 1.0.
#include "fft/spec.h"
#include "fft/table_builders.h"
#include "primitives/vmath/vmath.h"

namespace {

using VectorFn = VspStatus(const double*, double*, int32_t);

uint8_t* buildSinTab(int32_t order, uint8_t* at, VectorFn* sine, VectorFn* cosine) {
    const int64_t quarter = (int64_t{1} << order) / 4;
    const int64_t eighth = quarter / 2;
    const double step = 6.283185307179586 / static_cast<double>(int64_t{1} << order);
    auto* t = reinterpret_cast<double*>(at);
    for (int64_t i = 0; i <= eighth; ++i) t[i] = static_cast<double>(i) * step;
    for (int64_t i = eighth + 1; i <= quarter; ++i) t[i] = static_cast<double>(quarter - i) * step;
    sine(t, t, static_cast<int32_t>(eighth + 1));
    cosine(t + eighth + 1, t + eighth + 1, static_cast<int32_t>(quarter - eighth));
    return fftA64(reinterpret_cast<uint8_t*>(t + quarter + 1));
}

}  // namespace

extern "C" {

uint8_t* pt_ownFftInitSinTab(int32_t order, uint8_t* buf) {
    return buildSinTab(order, buf, pt_vspSin_64f_A53, pt_vspCos_64f_A53);
}
uint8_t* sa_ownFftInitSinTab(int32_t order, uint8_t* buf) {
    return buildSinTab(order, buf, sa_vspSin_64f_A53, sa_vspCos_64f_A53);
}
uint8_t* sb_ownFftInitSinTab(int32_t order, uint8_t* buf) {
    return buildSinTab(order, buf, sb_vspSin_64f_A53, sb_vspCos_64f_A53);
}
uint8_t* sm_ownFftInitSinTab(int32_t order, uint8_t* buf) {
    return buildSinTab(order, buf, sm_vspSin_64f_A53, sm_vspCos_64f_A53);
}
uint8_t* sc_ownFftInitSinTab(int32_t order, uint8_t* buf) {
    return buildSinTab(order, buf, sc_vspSin_64f_A53, sc_vspCos_64f_A53);
}
uint8_t* va_ownFftInitSinTab(int32_t order, uint8_t* buf) {
    return buildSinTab(order, buf, va_vspSin_64f_A53, va_vspCos_64f_A53);
}
uint8_t* vb_ownFftInitSinTab(int32_t order, uint8_t* buf) {
    return buildSinTab(order, buf, vb_vspSin_64f_A53, vb_vspCos_64f_A53);
}

}  // extern "C"
