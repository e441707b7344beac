// The sc large path (orders 17 to 27) and its column kernels.
#include "fft/kernels/large/large_sse.h"
#include "primitives/copy.h"
#include "primitives/power_scale.h"

TOLVANE_FFT_SSE_LARGE_PATH(sc, kVspVariantSc, sc_vspCopy_8u, sc_vspScale_64f_I)
