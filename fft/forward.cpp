#include "fft/kernels/kernels_sm.h"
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
#define TOLVANE_PORTABLE_SMALL_COLUMN_TO_6                                               \
    plain(pt_ownFftFwdOrder0), plain(pt_ownFftFwdOrder1), plain(pt_ownFftFwdOrder2),     \
        plain(pt_ownFftFwdOrder3), plain(pt_ownFftFwdOrder4), plain(pt_ownFftFwdOrder5), \
        plain(ownFftFwdOrder6Portable), scaled(pt_ownFftFwdOrder0Scaled),                \
        scaled(pt_ownFftFwdOrder1Scaled), scaled(pt_ownFftFwdOrder2Scaled),              \
        scaled(pt_ownFftFwdOrder3Scaled), scaled(pt_ownFftFwdOrder4Scaled),              \
        scaled(pt_ownFftFwdOrder5Scaled), scaled(ownFftFwdOrder6PortableScaled)

extern "C" const FftSmallKernel own_vsp_FftFwdSmallTab[kFftSmallTabEntries] = {
    TOLVANE_PT_SMALL_COLUMN,  // pt
    TOLVANE_PT_SMALL_COLUMN,  // sa
    TOLVANE_PT_SMALL_COLUMN,  // sb
    // sm; order 0 unscaled is a plain copy, the same in every column.
    plain(pt_ownFftFwdOrder0), plain(sm_ownFftFwdOrder1), plain(sm_ownFftFwdOrder2),
    plain(sm_ownFftFwdOrder3), plain(sm_ownFftFwdOrder4), plain(sm_ownFftFwdOrder5),
    scaled(sm_ownFftFwdOrder0Scaled), scaled(sm_ownFftFwdOrder1Scaled),
    scaled(sm_ownFftFwdOrder2Scaled), scaled(sm_ownFftFwdOrder3Scaled),
    scaled(sm_ownFftFwdOrder4Scaled), scaled(sm_ownFftFwdOrder5Scaled),
    TOLVANE_PT_SMALL_COLUMN,             // sc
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
