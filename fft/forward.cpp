#include "fft/kernels/kernels_sm.h"
#include "fft/kernels/sse/kernels_sse.h"
#include "fft/kernels_pt.h"
#include "fft/portable_road.h"
#include "fft/small_kernels.h"
#include "primitives/dispatch.h"

namespace {

constexpr FftSmallKernel plain(FftSmallFn* f) { return {.plain = f}; }
constexpr FftSmallKernel scaled(FftSmallScaledFn* f) { return {.scaled = f}; }

}  // namespace

// Every column holds the portable kernels until the variant's own small kernels replace
// them; va and vb also reach order 6 here.
#define TOLVANE_PT_SMALL_COLUMN                                                          \
    plain(pt_ownFftFwdOrder0), plain(pt_ownFftFwdOrder1), plain(pt_ownFftFwdOrder2),     \
        plain(pt_ownFftFwdOrder3), plain(pt_ownFftFwdOrder4), plain(pt_ownFftFwdOrder5), \
        scaled(pt_ownFftFwdOrder0Scaled), scaled(pt_ownFftFwdOrder1Scaled),              \
        scaled(pt_ownFftFwdOrder2Scaled), scaled(pt_ownFftFwdOrder3Scaled),              \
        scaled(pt_ownFftFwdOrder4Scaled), scaled(pt_ownFftFwdOrder5Scaled)
// sa, sb and sc share the sa kernels of orders 0 and 1 (and order 1 scaled).
#define TOLVANE_SSE_SMALL_COLUMN(prefix)                                                   \
    plain(sa_ownFftFwdOrder0), plain(sa_ownFftFwdOrder1), plain(prefix##_ownFftFwdOrder2), \
        plain(prefix##_ownFftFwdOrder3), plain(prefix##_ownFftFwdOrder4),                  \
        plain(prefix##_ownFftFwdOrder5), scaled(sa_ownFftFwdOrder0Scaled),                 \
        scaled(sa_ownFftFwdOrder1Scaled), scaled(prefix##_ownFftFwdOrder2Scaled),          \
        scaled(prefix##_ownFftFwdOrder3Scaled), scaled(prefix##_ownFftFwdOrder4Scaled),    \
        scaled(prefix##_ownFftFwdOrder5Scaled)
// sm has kernels of its own but for the copy of order 0.
#define TOLVANE_SM_SMALL_COLUMN                                                          \
    plain(sa_ownFftFwdOrder0), plain(sm_ownFftFwdOrder1), plain(sm_ownFftFwdOrder2),     \
        plain(sm_ownFftFwdOrder3), plain(sm_ownFftFwdOrder4), plain(sm_ownFftFwdOrder5), \
        scaled(sm_ownFftFwdOrder0Scaled), scaled(sm_ownFftFwdOrder1Scaled),              \
        scaled(sm_ownFftFwdOrder2Scaled), scaled(sm_ownFftFwdOrder3Scaled),              \
        scaled(sm_ownFftFwdOrder4Scaled), scaled(sm_ownFftFwdOrder5Scaled)
#define TOLVANE_PORTABLE_SMALL_COLUMN_TO_6                                               \
    plain(pt_ownFftFwdOrder0), plain(pt_ownFftFwdOrder1), plain(pt_ownFftFwdOrder2),     \
        plain(pt_ownFftFwdOrder3), plain(pt_ownFftFwdOrder4), plain(pt_ownFftFwdOrder5), \
        plain(ownFftFwdOrder6Portable), scaled(pt_ownFftFwdOrder0Scaled),                \
        scaled(pt_ownFftFwdOrder1Scaled), scaled(pt_ownFftFwdOrder2Scaled),              \
        scaled(pt_ownFftFwdOrder3Scaled), scaled(pt_ownFftFwdOrder4Scaled),              \
        scaled(pt_ownFftFwdOrder5Scaled), scaled(ownFftFwdOrder6PortableScaled)

extern "C" const FftSmallKernel own_vsp_FftFwdSmallTab[kFftSmallTabEntries] = {
    TOLVANE_PT_SMALL_COLUMN,             // pt
    TOLVANE_SSE_SMALL_COLUMN(sa),        // sa
    TOLVANE_SSE_SMALL_COLUMN(sb),        // sb
    TOLVANE_SM_SMALL_COLUMN,             // sm
    TOLVANE_SSE_SMALL_COLUMN(sc),        // sc
    TOLVANE_PORTABLE_SMALL_COLUMN_TO_6,  // va
    TOLVANE_PORTABLE_SMALL_COLUMN_TO_6,  // vb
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
