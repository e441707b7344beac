#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels_pt.h"
#include "fft/small_kernels.h"
#include "primitives/dispatch.h"

namespace {

constexpr FftSmallKernel plain(FftSmallFn* f) { return {.plain = f}; }
constexpr FftSmallKernel scaled(FftSmallScaledFn* f) { return {.scaled = f}; }

}  // namespace

// The SSE columns hold the portable kernels until the variants' own small kernels replace
// them. va and vb reach order 6; orders 0 and 1 of va serve vb too.
#define TOLVANE_PT_SMALL_COLUMN                                                          \
    plain(pt_ownFftFwdOrder0), plain(pt_ownFftFwdOrder1), plain(pt_ownFftFwdOrder2),     \
        plain(pt_ownFftFwdOrder3), plain(pt_ownFftFwdOrder4), plain(pt_ownFftFwdOrder5), \
        scaled(pt_ownFftFwdOrder0Scaled), scaled(pt_ownFftFwdOrder1Scaled),              \
        scaled(pt_ownFftFwdOrder2Scaled), scaled(pt_ownFftFwdOrder3Scaled),              \
        scaled(pt_ownFftFwdOrder4Scaled), scaled(pt_ownFftFwdOrder5Scaled)
#define TOLVANE_AVX_SMALL_COLUMN(v)                                                         \
    plain(va_ownFftFwdOrder0), plain(va_ownFftFwdOrder1), plain(v##_ownFftFwdOrder2),       \
        plain(v##_ownFftFwdOrder3), plain(v##_ownFftFwdOrder4), plain(v##_ownFftFwdOrder5), \
        plain(v##_ownFftFwdOrder6), scaled(va_ownFftFwdOrder0Scaled),                       \
        scaled(va_ownFftFwdOrder1Scaled), scaled(v##_ownFftFwdOrder2Scaled),                \
        scaled(v##_ownFftFwdOrder3Scaled), scaled(v##_ownFftFwdOrder4Scaled),               \
        scaled(v##_ownFftFwdOrder5Scaled), scaled(v##_ownFftFwdOrder6Scaled)

extern "C" const FftSmallKernel own_vsp_FftFwdSmallTab[kFftSmallTabEntries] = {
    TOLVANE_PT_SMALL_COLUMN,       // pt
    TOLVANE_PT_SMALL_COLUMN,       // sa
    TOLVANE_PT_SMALL_COLUMN,       // sb
    TOLVANE_PT_SMALL_COLUMN,       // sm
    TOLVANE_PT_SMALL_COLUMN,       // sc
    TOLVANE_AVX_SMALL_COLUMN(va),  // va
    TOLVANE_AVX_SMALL_COLUMN(vb),  // vb
};

const VspDispatchRow<decltype(pt_vspFftForward_64fc_I)> own_vsp_Dispatch_vspFftForward_64fc_I = {{
    pt_vspFftForward_64fc_I,
    sa_vspFftForward_64fc_I,
    sb_vspFftForward_64fc_I,
    sm_vspFftForward_64fc_I,
    sc_vspFftForward_64fc_I,
    va_vspFftForward_64fc_I,
    vb_vspFftForward_64fc_I,
}};

extern "C" VspStatus vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec,
                                          uint8_t* workBuf) {
    return own_vsp_Dispatch_vspFftForward_64fc_I.current()(srcDst, spec, workBuf);
}
