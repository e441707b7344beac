// The sb large path (orders 17 to 27) and its column kernels.
#include "fft/kernels/large/large_sse.h"
#include "primitives/copy.h"
#include "primitives/power_scale.h"

extern "C" VspStatus sb_ownFftCopy(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return vspStatusNullPointer;
    if (len <= 0) return vspStatusBadLength;
    sb_ownCopyBytesSsse3(src, dst, len);
    return vspStatusOk;
}

TOLVANE_FFT_SSE_LARGE_PATH(sb, kVspVariantSb, sb_ownFftCopy, sb_vspScale_64f_I)
