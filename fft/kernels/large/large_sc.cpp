// The sc large path (orders 17 to 27) and its column kernels.
#include <cstring>

#include "fft/kernels/large/large_sse.h"
#include "primitives/power_scale.h"

namespace {

VspStatus scCopy(const uint8_t* src, uint8_t* dst, int32_t len) {
    std::memcpy(dst, src, static_cast<size_t>(len));
    return vspStatusOk;
}

}  // namespace

TOLVANE_FFT_SSE_LARGE_PATH(sc, kVspVariantSc, scCopy, sc_vspScale_64f_I)
