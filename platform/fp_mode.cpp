/*
 * Sets and reads the calling thread's SSE flush-to-zero and denormals-are-zero bits; the check
 * holds only when both are on.
 */
#include "platform/fp_mode.h"

#include <pmmintrin.h>
#include <xmmintrin.h>

namespace platform {

void SetRealTimeFloatingPointMode() {
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

bool IsRealTimeFloatingPointMode() {
    return _MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON &&
           _MM_GET_DENORMALS_ZERO_MODE() == _MM_DENORMALS_ZERO_ON;
}

}  // namespace platform
